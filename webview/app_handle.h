// How code off the main thread reaches the App. The rule for every thread the
// shell starts (workers, watchers, watchdogs, samplers, readers): hold an
// AppHandle, never an App& or App*. Once the App begins to shut down, every use
// is a no-op, or fails with "stopped" where it answers a Result, so a thread
// that outlives the event loop never reaches a destroyed App.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>

#include "base/result.h"
#include "webview/main_queue.h"

namespace zelvo::webview {

class App;
class Window;
struct WindowOptions;

class AppHandle {
public:
    AppHandle() = default;  // reaches nothing: every use is a no-op

    // False once the App has begun to shut down.
    bool alive() const;
    // Stop is requested when the event loop ends: a thread that must stop
    // for the process to exit (a download, a sampler, a reader) watches it.
    std::stop_token stop_token() const;

    void exit(int code) const;
    // As App::emit and App::emit_to; `delivered` never runs once shutting down.
    Result<void> emit(std::string const& event, std::string const& payload_json,
                      std::function<void()> delivered = {}) const;
    Result<void> emit_to(std::string_view label, std::string const& event, std::string const& payload_json,
                         std::function<void()> delivered = {}) const;
    std::shared_ptr<Window> window(std::string_view label) const;
    // Builds a window on the main thread and waits for it.
    Result<std::shared_ptr<Window>> create_window(WindowOptions options) const;
    // A registered shared state (App::state); "stopped" once shutting down.
    template <class T>
    Result<std::shared_ptr<T>> state(std::string_view command, std::string_view field = "state") const {
        ZELVO_TRY(slot, state(std::type_index(typeid(T)), command, field));
        return std::static_pointer_cast<T>(std::move(slot));
    }
    // The same by type, out of line so that callers need not see the App.
    Result<std::shared_ptr<void>> state(std::type_index type, std::string_view command, std::string_view field) const;

    // The two pools. A job gets no App: it captures a handle (and what it
    // owns). False, and the job is dropped unrun, once shutting down.
    bool spawn_task(std::function<void()> job) const;
    // Slow or waiting work (child programs, lock waits, network exchanges,
    // installers, scans). A task that needs the result does not wait for it:
    // the blocking job itself carries the answer on.
    bool spawn_blocking(std::function<void()> job) const;
    // A thread of its own, detached, for work that lives as long as it needs
    // (an install worker). Shutdown waits for these threads as it does for the
    // pools, within the same bound, so one that stops when asked is gone
    // before the process's exit-time clean-up runs. False once shutting down;
    // throws std::system_error when no thread can be made.
    bool spawn_thread(std::function<void()> body) const;

    // Runs `work(app)` on the main thread and waits for its result (inline
    // when already there); "stopped" once the App is gone.
    template <class F>
    auto call_on_main(F&& work) const -> Result<std::invoke_result_t<F&, App&>>;

    // Runs `work(app)` now, on this thread, if the App still lives; false
    // otherwise. `work` must be short and must not wait for the main thread
    // (shutdown waits for it to return).
    template <class F>
    bool with_app(F&& work) const;

    struct Core;

private:
    friend class App;
    explicit AppHandle(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    App* enter() const;
    void leave() const;

    std::shared_ptr<Core> core_;
};

// Shared by the App and its handles; the App lets go of it in its destructor.
struct AppHandle::Core {
    std::mutex mutex;
    std::condition_variable idle;
    App* app = nullptr;  // null from the start of shutdown on
    int users = 0;       // handle calls running now
    int threads = 0;     // spawn_thread bodies not yet ended
    std::condition_variable threads_ended;
    std::stop_source stop;
    std::shared_ptr<MainQueue> main;
};

template <class F>
bool AppHandle::with_app(F&& work) const {
    App* app = enter();
    if (!app)
        return false;
    struct Leave {
        AppHandle const& handle;
        ~Leave() { handle.leave(); }
    } leave{*this};
    work(*app);
    return true;
}

template <class F>
auto AppHandle::call_on_main(F&& work) const -> Result<std::invoke_result_t<F&, App&>> {
    using R = std::invoke_result_t<F&, App&>;
    if (!core_ || !core_->main)
        return fail("stopped", "the application has ended");
    auto core = core_;
    auto done = core_->main->call([&]() -> Result<R> {
        // The App is destroyed on the main thread, so it stays valid while this runs.
        App* app = nullptr;
        {
            std::scoped_lock lock(core->mutex);
            app = core->app;
        }
        if (!app)
            return fail("stopped", "the application has ended");
        if constexpr (std::is_void_v<R>) {
            work(*app);
            return {};
        } else {
            return work(*app);
        }
    });
    if (!done)
        return fail(std::move(done.error()));
    return std::move(*done);
}

}  // namespace zelvo::webview
