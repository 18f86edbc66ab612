// Running a task command's blocking work on the blocking pool, so that no
// task thread is parked on a child program or an exchange.
#pragma once

#include <exception>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

#include "base/result.h"
#include "webview/app.h"

namespace zelvo::shell {

// Runs `work` on the blocking pool and waits for it there; an exception in
// the job comes back as its error text.
template <class F>
auto on_blocking_pool(webview::App& app, F work) -> Result<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    bool queued = app.blocking().spawn([promise, work = std::move(work)]() mutable {
        try {
            promise->set_value(work());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    if (!queued)
        return fail("internal", "blocking job not started: the application is shutting down");
    try {
        return future.get();
    } catch (std::exception const& e) {
        return fail("internal", std::string("blocking job failed: ") + e.what());
    } catch (...) {
        return fail("internal", "blocking job failed");
    }
}

}  // namespace zelvo::shell
