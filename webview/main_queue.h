// The main thread's work queue. Windows and handles hold it shared, so a
// hand-off that comes after the App has gone fails with "stopped" instead of
// reaching a destroyed object.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "base/result.h"

namespace zelvo::webview {

class MainQueue {
public:
    using Poster = std::function<void(std::function<void()>)>;

    MainQueue(std::thread::id main, Poster poster) : main_(main), poster_(std::move(poster)) {}

    std::thread::id main_thread() const { return main_; }
    bool on_main_thread() const { return std::this_thread::get_id() == main_; }

    // Queues `work` on the main thread (never inline); false once closed.
    bool post(std::function<void()> work) {
        std::scoped_lock lock(mutex_);
        if (closed_)
            return false;
        poster_(std::move(work));
        return true;
    }
    // Later posts fail; what was queued before still runs when the loop drains.
    void close() {
        std::scoped_lock lock(mutex_);
        closed_ = true;
    }
    bool closed() const {
        std::scoped_lock lock(mutex_);
        return closed_;
    }

    // Runs `work` on the main thread and waits for its result (inline when
    // already there). "stopped" once closed, or when the queued work is dropped.
    template <class F>
    auto call(F&& work) -> Result<std::invoke_result_t<F&>>;

private:
    std::thread::id const main_;
    Poster const poster_;
    mutable std::mutex mutex_;
    bool closed_ = false;
};

template <class F>
auto MainQueue::call(F&& work) -> Result<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    if (on_main_thread()) {
        if constexpr (std::is_void_v<R>) {
            work();
            return {};
        } else {
            return work();
        }
    }
    auto promise = std::make_shared<std::promise<Result<R>>>();
    auto future = promise->get_future();
    // `work` stays alive: this thread waits until the queued copy has run or was dropped.
    bool queued = post([promise, &work] {
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                promise->set_value(Result<R>{});
            } else {
                promise->set_value(Result<R>{work()});
            }
        } catch (...) {
            promise->set_exception(std::current_exception());  // rethrown in the caller
        }
    });
    if (!queued)
        return fail("stopped", "the event loop has ended");
    try {
        return future.get();
    } catch (std::future_error const&) {
        return fail("stopped", "the event loop has ended");
    }
}

}  // namespace zelvo::webview
