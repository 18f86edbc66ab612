#include "platform/thread.h"

#include <pthread.h>

#include "base/os_error.h"

namespace zelvo::platform {
namespace {

void* run_job(void* job) {
    (*static_cast<std::function<void()> const*>(job))();
    return nullptr;
}

}  // namespace

std::expected<void, std::string> run_with_stack(std::size_t stack_bytes, std::function<void()> const& job) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int rc = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread;
    if (rc == 0)
        rc = pthread_create(&thread, &attributes, run_job, const_cast<std::function<void()>*>(&job));
    pthread_attr_destroy(&attributes);
    if (rc != 0)
        return std::unexpected(os_error_text(rc));
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace zelvo::platform
