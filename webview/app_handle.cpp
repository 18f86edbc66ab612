/*
 * Lets threads use the App through a shared core that may outlive it. Calls that need the App go
 * through with_app, which brackets the work between enter and leave, while create_window goes
 * through the main queue instead. Answers fetched through with_app start out as the failure, so a
 * handle with no App behind it needs no branch of its own. spawn_thread keeps a separate count,
 * because its bodies may run far longer than a handle call.
 */
#include "webview/app_handle.h"

#include "webview/app.h"

#include <cstdio>
#include <system_error>
#include <thread>

namespace zelvo::webview {

// A non-null answer must be paired with one leave. The test and the count share one lock, so
// whoever clears app under that lock sees each user that got in.
App* AppHandle::enter() const {
    if (!core_)
        return nullptr;
    std::scoped_lock lock(core_->mutex);
    if (!core_->app)
        return nullptr;
    ++core_->users;
    return core_->app;
}

void AppHandle::leave() const {
    std::scoped_lock lock(core_->mutex);
    if (--core_->users == 0)
        core_->idle.notify_all();
}

bool AppHandle::alive() const {
    if (!core_)
        return false;
    std::scoped_lock lock(core_->mutex);
    return core_->app != nullptr;
}

std::stop_token AppHandle::stop_token() const {
    // With no core, the temporary source dies here and its token can never report a stop.
    if (!core_)
        return std::stop_source().get_token();
    return core_->stop.get_token();
}

void AppHandle::exit(int code) const {
    with_app([code](App& app) { app.exit(code); });
}

Result<void> AppHandle::emit(std::string const& event, std::string const& payload_json,
                             std::function<void()> delivered) const {
    Result<void> sent = fail("stopped", "the application has ended");
    with_app([&](App& app) { sent = app.emit(event, payload_json, std::move(delivered)); });
    return sent;
}

Result<void> AppHandle::emit_to(std::string_view label, std::string const& event, std::string const& payload_json,
                                std::function<void()> delivered) const {
    Result<void> sent = fail("stopped", "the application has ended");
    with_app([&](App& app) { sent = app.emit_to(label, event, payload_json, std::move(delivered)); });
    return sent;
}

Result<std::shared_ptr<void>> AppHandle::state(std::type_index type, std::string_view command,
                                               std::string_view field) const {
    Result<std::shared_ptr<void>> found = fail("stopped", "the application has ended");
    with_app([&](App& app) { found = app.state(type, command, field); });
    return found;
}

std::shared_ptr<Window> AppHandle::window(std::string_view label) const {
    std::shared_ptr<Window> found;
    with_app([&](App& app) { found = app.window(label); });
    return found;
}

Result<std::shared_ptr<Window>> AppHandle::create_window(WindowOptions options) const {
    // Two results are nested: the outer fails when the queue or the App has gone, the inner is the
    // window's own outcome.
    auto built = call_on_main([&](App& app) { return app.create_window(std::move(options)); });
    if (!built)
        return fail(std::move(built.error()));
    return std::move(*built);
}

bool AppHandle::spawn_task(std::function<void()> job) const {
    bool queued = false;
    with_app([&](App& app) { queued = app.tasks().spawn(std::move(job)); });
    return queued;
}

bool AppHandle::spawn_blocking(std::function<void()> job) const {
    bool queued = false;
    with_app([&](App& app) { queued = app.blocking().spawn(std::move(job)); });
    return queued;
}

bool AppHandle::spawn_thread(std::function<void()> body) const {
    if (!core_)
        return false;
    {
        std::scoped_lock lock(core_->mutex);
        if (!core_->app)
            return false;
        // Counted before the thread exists, so a shutdown that starts meanwhile already has it to
        // wait for.
        ++core_->threads;
    }
    auto ended = [](Core& core) {
        std::scoped_lock lock(core.mutex);
        if (--core.threads == 0)
            core.threads_ended.notify_all();
    };
    try {
        // The closure holds the core, not this handle, so the count stays valid after the handle
        // is gone.
        std::thread([core = core_, body = std::move(body), ended]() mutable {
            try {
                body();
            } catch (...) {
                std::fputs("[thread] failed\n", stderr);
            }
            // What the body holds goes before the thread counts as ended.
            body = nullptr;
            ended(*core);
        }).detach();
    } catch (std::system_error const&) {
        // No thread came to be, so the count taken above is given back before the error goes on.
        ended(*core_);
        throw;
    }
    return true;
}

}  // namespace zelvo::webview
