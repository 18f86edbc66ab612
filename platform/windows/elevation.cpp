// The shell's "runas" verb shows the elevation prompt and returns once it was
// answered, so a declined prompt is known without waiting for the program.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "base/os_error.h"
#include "base/windows/com_ref.h"
#include "base/windows_command_line.h"
#include "base/windows/unique_handle.h"
#include "base/windows/utf16.h"
#include "platform/elevation.h"

namespace zelvo::platform {
namespace {

// The arguments alone: the program goes to the shell as its own item.
std::string parameters_line(std::span<std::string const> args) {
    std::string line;
    for (auto const& a : args) {
        if (!line.empty())
            line += ' ';
        line += process::quote_windows_argument(a);
    }
    return line;
}

Error win_error(DWORD code) { return Error{"spawn", os_error_text(static_cast<int>(code))}; }

}  // namespace

Result<void> run_elevated(std::filesystem::path const& program, std::span<std::string const> args,
                          ElevatedWait wait) {
    win::ComApartment com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    std::wstring const file = program.wstring();
    std::wstring const parameters = win::wide(parameters_line(args));
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_HIDE;
    if (!ShellExecuteExW(&info)) {
        DWORD code = GetLastError();
        if (code == ERROR_CANCELLED)
            return fail("dismissed", "elevation dismissed");
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return fail(Error{"not-found", os_error_text(static_cast<int>(code))});
        return fail(win_error(code));
    }
    win::UniqueHandle process(info.hProcess);
    if (wait == ElevatedWait::UntilStarted || !process)
        return {};
    if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0)
        return fail(win_error(GetLastError()));
    DWORD exit_code = 0;
    if (!GetExitCodeProcess(process.get(), &exit_code))
        return fail(win_error(GetLastError()));
    if (exit_code != 0)
        return fail("exit", "exit code " + std::to_string(exit_code));
    return {};
}

}  // namespace zelvo::platform
