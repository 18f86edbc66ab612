#include <windows.h>

#include "base/windows/unique_handle.h"
#include "base/windows/utf16.h"
#include "platform/thread.h"

namespace zelvo::platform {
namespace {

DWORD WINAPI run_job(void* job) {
    (*static_cast<std::function<void()> const*>(job))();
    return 0;
}

}  // namespace

std::expected<void, std::string> run_with_stack(std::size_t stack_bytes, std::function<void()> const& job) {
    // A reservation, as on Linux: the pages are committed as the stack grows.
    win::UniqueHandle thread(CreateThread(nullptr, stack_bytes, run_job, const_cast<std::function<void()>*>(&job),
                                          STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!thread)
        return std::unexpected(win::windows_error_text(GetLastError()));
    WaitForSingleObject(thread.get(), INFINITE);
    return {};
}

}  // namespace zelvo::platform
