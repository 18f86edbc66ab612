/*
 * Runs the application around a window backend: it starts the loop, keeps the table of windows,
 * carries events to page listeners and answers calls from pages. A call passes the origin, size
 * and access checks in handle_call, then goes to framework_command if its key starts with "core:",
 * or else to the program's handler. Listeners are kept by window label, document and event name,
 * and deliver picks its targets from them. mutex_ guards windows, listeners, the setup flag and
 * the exit code, and is let go before calls that may come back here. Other threads reach the App
 * through handles, which the destructor silences first.
 */
#include "webview/app.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <nlohmann/json.hpp>

#include "base/strict_json.h"
#include "base/utf8_path.h"
#include "platform/known_folders.h"
#include "webview/origin.h"
#include "webview/page_api.h"

namespace zelvo::webview {

namespace {

using nlohmann::json;

// How long shutdown waits for the pools' threads once the loop has ended.
constexpr std::chrono::milliseconds kShutdownWait{1000};

std::string not_found(std::string_view command) {
    return "Command " + std::string(command) + " not found";
}

// For a number given as the event of a listen call this reads: invalid args `event` for command
// `core:event|listen`: invalid type: number, expected a string.
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
           std::string(reason);
}

bool valid_label(std::string_view label) {
    if (label.empty())
        return false;
    for (char c : label) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '/' || c == ':';
        if (!ok)
            return false;
    }
    return true;
}

// Event names reach pages as function arguments, never as script text; still,
// keep them to the characters our names use.
bool valid_event_name(std::string_view name) {
    if (name.empty())
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '/' || c == ':' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

Result<std::string> read_text(json const& args, std::string_view key, std::string_view command) {
    auto it = args.find(key);
    if (it == args.end())
        return fail("invalid-args", invalid_args(key, command, "command " + std::string(command) +
                                                                   " missing required key " + std::string(key)));
    if (!it->is_string())
        return fail("invalid-args", invalid_args(key, command, std::string("invalid type: ") + it->type_name() +
                                                                   ", expected a string"));
    return it->get<std::string>();
}

Result<std::int64_t> read_id(json const& args, std::string_view key, std::string_view command) {
    auto it = args.find(key);
    if (it == args.end())
        return fail("invalid-args", invalid_args(key, command, "command " + std::string(command) +
                                                                   " missing required key " + std::string(key)));
    // A number written with a fraction, such as 1.0, is a float to the parser and is refused too.
    if (!it->is_number_integer())
        return fail("invalid-args", invalid_args(key, command, std::string("invalid type: ") + it->type_name() +
                                                                   ", expected an integer"));
    return it->get<std::int64_t>();
}

Result<std::string> read_event(json const& args, std::string_view command) {
    auto name = read_text(args, "event", command);
    if (!name)
        return name;
    if (!valid_event_name(*name))
        return fail("invalid-args", invalid_args("event", command, "invalid event name"));
    return name;
}

// The bounds of a page's request hold for everything that reaches a page or
// the program's handler by another way, so no reader further on recurses
// deeper or holds more.
Result<void> within_bridge_limits(std::string_view json_text, std::string_view what) {
    // The size test is cheap and comes first, so the nesting scan runs over a bounded text only.
    if (json_text.size() > kMaxBridgeMessageBytes)
        return fail("too-large", std::string(what) + " is larger than " + std::to_string(kMaxBridgeMessageBytes) +
                                     " bytes");
    if (!strict_json::check_nesting(json_text, kMaxArgsDepth))
        return fail("too-deep", std::string(what) + " nests deeper than " + std::to_string(kMaxArgsDepth) + " levels");
    return {};
}

// An event sent without a payload carries null. The replace handler puts a substitute character
// for invalid UTF-8, where dump's default would throw.
std::string payload_text(json const& args) {
    auto it = args.find("payload");
    return it == args.end() ? "null" : it->dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::filesystem::path default_data_dir(std::string_view identifier) {
    if (auto base = platform::local_app_data(platform::process_environment()))
        return *base / utf8_path(identifier);
    // No per-user folder at all: the working folder serves.
    return utf8_path(identifier);
}

// The main queue posts through a raw pointer to the backend, so the queue must be closed before
// the backend goes. At least two task threads are asked for, because hardware_concurrency may
// answer 0.
App::App(AppConfig config, CommandHandler handler, SetupStep setup, std::unique_ptr<Backend> backend)
    : config_(std::move(config)),
      handler_(std::move(handler)),
      setup_(std::move(setup)),
      backend_(std::move(backend)),
      main_(std::make_shared<MainQueue>(backend_->main_thread(),
                                        [backend = backend_.get()](std::function<void()> work) {
                                            backend->post(std::move(work));
                                        })),
      core_(std::make_shared<AppHandle::Core>()),
      tasks_("tasks", std::max(2u, std::thread::hardware_concurrency())),
      blocking_("blocking", 64) {
    if (config_.data_dir.empty())
        config_.data_dir = default_data_dir(config_.identifier);
    if (config_.page_api_script.empty())
        config_.page_api_script = page_api_script();
    // Handles find this object through core_, so it is filled in last, when the members are ready;
    // the destructor sets it back to null.
    core_->app = this;
    core_->main = main_;
}

App::~App() {
    core_->stop.request_stop();
    // Handles go quiet first, so no thread reaches this object from here on.
    {
        std::unique_lock lock(core_->mutex);
        core_->app = nullptr;
        // The wait releases the mutex while it sleeps, so users still inside can finish and count
        // themselves out. New ones find app null.
        core_->idle.wait(lock, [this] { return core_->users == 0; });
    }
    // A thread that still holds a window then finds it closed, and the
    // windows go while the backend that built them is still here.
    if (on_main_thread())
        for (auto const& label : window_labels())
            if (auto w = window(label))
                (void)w->close();  // shutting down: nobody to tell of one that will not close
    main_->close();
    // Work queued before the close still runs, so no task waits on it forever.
    if (on_main_thread())
        backend_->drain();
    // Bounded: a task still waiting on a child program or a silent server is
    // let go; it holds handles only, which are quiet now.
    auto const deadline = std::chrono::steady_clock::now() + kShutdownWait;
    // One deadline serves both pools and the wait for other threads below, so together they are
    // given about one second, not one second each.
    tasks_.shutdown(deadline);
    blocking_.shutdown(deadline);
    std::unique_lock lock(core_->mutex);
    core_->threads_ended.wait_until(lock, deadline, [this] { return core_->threads == 0; });
}

// The flag is set before the step runs, so setup happens at most once: a second call answers
// success even if the first failed. The step itself runs without the lock because it gets this App
// and may create windows, which takes mutex_. Exceptions become an error here instead of passing
// through the backend's loop.
Result<void> App::run_setup() {
    {
        std::scoped_lock lock(mutex_);
        if (setup_done_)
            return {};
        setup_done_ = true;
    }
    if (!setup_)
        return {};
    try {
        return setup_(*this);
    } catch (std::exception const& e) {
        return fail("setup", e.what());
    } catch (...) {
        return fail("setup", "unknown failure");
    }
}

int App::run() {
    backend_->run_loop([this] {
        auto done = run_setup();
        if (!done) {
            std::fprintf(stderr, "Failed to setup app: %s\n", done.error().message.c_str());
            // This is App::exit, not the C library's: it records 101 and asks the loop to quit,
            // and run() then returns normally. If the setup step had already called exit(5), 5
            // stays the result.
            exit(101);
        }
    });
    // After the loop, stop is signalled and the queue closed before the drain, so work already
    // queued still runs. The exit code is read last, since that work may still set it.
    core_->stop.request_stop();
    main_->close();
    backend_->drain();
    std::scoped_lock lock(mutex_);
    return exit_code_.value_or(0);
}

// The first code given wins: exit(3) followed by the exit(0) of the last window closing still ends
// with 3. quit() is called outside the lock, and not at all once the main queue is closed, as the
// loop has then ended.
void App::exit(int code) {
    {
        std::scoped_lock lock(mutex_);
        if (!exit_code_)
            exit_code_ = code;
    }
    if (!main_->closed())
        backend_->quit();
}

std::optional<int> App::exit_requested() const {
    std::scoped_lock lock(mutex_);
    return exit_code_;
}

bool App::run_on_main(std::function<void()> work) { return main_->post(std::move(work)); }

Result<std::shared_ptr<Window>> App::create_window(WindowOptions options) {
    if (!valid_label(options.label))
        return fail("bad-label", "invalid window label `" + options.label + "`");
    // The label check and the building happen on the main thread. The mutex is held for the lookup
    // and again for the insert, but not while the backend builds, since it is given this App and
    // may call its methods meanwhile.
    auto built = call_on_main([&]() -> Result<std::shared_ptr<Window>> {
        {
            std::scoped_lock lock(mutex_);
            if (windows_.contains(options.label))
                return fail("label-taken", "a window labelled `" + options.label + "` already exists");
        }
        auto window = backend_->create_window(*this, options);
        if (!window)
            return window;
        std::scoped_lock lock(mutex_);
        windows_.emplace(options.label, *window);
        return window;
    });
    if (!built)
        return fail(std::move(built.error()));
    return std::move(*built);
}

// Answers null for an unknown label. The caller shares ownership, so the Window object outlives
// its removal from the table while someone still holds it.
std::shared_ptr<Window> App::window(std::string_view label) const {
    std::scoped_lock lock(mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

// A copy, so a caller can close windows while walking the labels, as the destructor does.
std::vector<std::string> App::window_labels() const {
    std::scoped_lock lock(mutex_);
    std::vector<std::string> labels;
    for (auto const& [label, _] : windows_)
        labels.push_back(label);
    return labels;
}

// Ends the program when the last known window goes. A label not in the table, such as one reported
// twice, does not count, nor does a window closed before setup has begun. exit() locks mutex_
// itself, so it is called after the block.
void App::window_closed(std::string const& label) {
    bool last = false;
    {
        std::scoped_lock lock(mutex_);
        bool const known = windows_.erase(label) > 0;
        listeners_.erase(label);
        last = known && windows_.empty() && setup_done_;
    }
    if (last)
        exit(0);
}

// A window that moves to a new document loses the listeners of all its earlier ones, so events are
// not sent to handler ids that went with the old page.
void App::document_changed(std::string const& label) {
    std::scoped_lock lock(mutex_);
    listeners_.erase(label);
}

// Drops only the listed documents, unlike document_changed; others in the same window go on
// listening. A label left with no documents is removed as well.
void App::documents_gone(std::string_view label, std::vector<DocumentId> const& documents) {
    std::scoped_lock lock(mutex_);
    auto window = listeners_.find(label);
    if (window == listeners_.end())
        return;
    for (auto document : documents)
        window->second.erase(document);
    if (window->second.empty())
        listeners_.erase(window);
}

Result<void> App::emit(std::string const& event, std::string const& payload_json, std::function<void()> delivered) {
    if (auto bounded = within_bridge_limits(payload_json, "event payload"); !bounded)
        return bounded;
    // The empty label stands for all windows. The backend is told even when no page listens, but
    // not of a payload over the limits.
    backend_->emitted("", event, payload_json);
    return deliver(std::nullopt, event, payload_json, std::move(delivered));
}

Result<void> App::emit_to(std::string_view label, std::string const& event, std::string const& payload_json,
                          std::function<void()> delivered) {
    if (auto bounded = within_bridge_limits(payload_json, "event payload"); !bounded)
        return bounded;
    // The backend hears of the event before the label is looked up, so it is told even when the
    // answer is no-window. In that case delivered is not called.
    backend_->emitted(label, event, payload_json);
    {
        std::scoped_lock lock(mutex_);
        if (!windows_.contains(label))
            return fail("no-window", "no window labelled `" + std::string(label) + "`");
    }
    return deliver(label, event, payload_json, std::move(delivered));
}

// Works in two steps: under the lock it lists the windows with a document listening for the event,
// then it sends without the lock, because the completion callback can reach documents_gone, which
// takes mutex_. Success means the event was handed to the windows; delivered tells when they are
// through with it.
Result<void> App::deliver(std::optional<std::string_view> only, std::string const& event,
                          std::string const& payload_json, std::function<void()> delivered) {
    struct Target {
        std::string label;
        std::shared_ptr<Window> window;
        std::vector<DocumentId> documents;
    };
    std::vector<Target> targets;
    {
        std::scoped_lock lock(mutex_);
        for (auto const& [label, documents] : listeners_) {
            if (only && label != *only)
                continue;
            auto window = windows_.find(label);
            if (window == windows_.end())
                continue;
            Target target{label, window->second, {}};
            // Unlisten can leave an empty set of ids behind, so finding the event name is not
            // enough to count as a listener.
            for (auto const& [document, events] : documents)
                if (auto it = events.find(event); it != events.end() && !it->second.empty())
                    target.documents.push_back(document);
            if (!target.documents.empty())
                targets.push_back(std::move(target));
        }
    }
    // With no one listening the event counts as delivered at once, so a caller waiting for
    // delivered is not left hanging.
    if (targets.empty()) {
        if (delivered)
            delivered();
        return {};
    }
    // The last window to take it reports the event delivered.
    auto pending = std::make_shared<std::atomic<std::size_t>>(targets.size());
    auto shared_delivered = std::make_shared<std::function<void()>>(std::move(delivered));
    for (auto& target : targets) {
        // The callback may run after this App is gone, so it holds a handle instead of this, and
        // shares the counter and the delivered function with the other windows' callbacks.
        target.window->deliver_event(
            target.documents, event, payload_json,
            [app = handle(), label = target.label, pending, shared_delivered](std::vector<DocumentId> gone) {
                if (!gone.empty())
                    app.with_app([&](App& self) { self.documents_gone(label, gone); });
                // fetch_sub answers the value before the subtraction: with three windows the
                // callbacks see 3, 2 and 1, and the one that sees 1 reports.
                if (pending->fetch_sub(1) == 1 && *shared_delivered)
                    (*shared_delivered)();
            });
    }
    return {};
}

void App::handle_call(CallContext caller, std::string args_json, Reply reply) {
    // Copied because caller is moved into the invocation below, while the catch block still needs
    // the name.
    std::string const command = caller.command;
    // The bridge's only catch-all: nothing may unwind into the engine's frames.
    try {
        if (caller.origin.empty()) {
            reply.reject("missing Origin header");
            return;
        }
        // An opaque origin (a sandboxed document, data:) is no one's: no
        // capability names it.
        if (caller.origin == "null") {
            reply.reject("Command " + caller.command + " not allowed by ACL");
            return;
        }
        if (!is_valid_origin(caller.origin)) {
            reply.reject("Origin header is not a valid URL");
            return;
        }
        // This must come before framework_command, which parses the text without a limit of its
        // own.
        if (auto bounded = within_bridge_limits(args_json, "arguments"); !bounded) {
            reply.reject(command + ": " + bounded.error().message);
            return;
        }
        // Without an access check nothing is allowed, the layer's own "core:" commands included.
        if (!config_.access_check) {
            reply.reject("Command " + caller.command + " not allowed by ACL");
            return;
        }
        // The check answers the text of its refusal, or nothing to let the call through.
        if (auto refusal = config_.access_check(caller)) {
            reply.reject(std::move(*refusal));
            return;
        }
        Invocation call;
        call.command = caller.command;
        call.args_json = std::move(args_json);
        // Looked up before the next line moves caller away. It is null if the window has left the
        // table in the meantime, so readers of call.window must test it.
        call.window = window(caller.window_label);
        call.caller = std::move(caller);
        call.app = handle();
        // The reply is copied, not moved, so that the rejections below and in the catch block
        // still have one to use.
        call.reply = reply;
        // Keys of the layer's own commands never reach the program's handler.
        if (call.command.starts_with("core:")) {
            if (!framework_command(call))
                reply.reject(not_found(call.command));
            return;
        }
        // False from the handler means it does not know the command, and the page is told so. A
        // handler that answers true has taken over the reply.
        if (!handler_ || !handler_(call))
            reply.reject(not_found(call.command));
    } catch (...) {
        reply.reject(command + ": internal error");
    }
}

// Answers true once the call has been resolved or rejected, and false for an unknown key, which
// handle_call then rejects as not found. Arguments that are not an object are refused even for
// commands that read none.
bool App::framework_command(Invocation& call) {
    auto const& key = call.command;
    auto args = json::parse(call.args_json, nullptr, /*allow_exceptions=*/false);
    if (args.is_discarded() || !args.is_object()) {
        call.reply.reject(invalid_args("args", key, "arguments are not a JSON object"));
        return true;
    }
    // These helpers return nothing; the comma in "return answer(...), true" replies first and then
    // yields true.
    auto answer = [&](json const& value) { call.reply.resolve(value.dump()); };
    auto refuse = [&](Error const& error) { call.reply.reject(error.message); };

    if (key == "core:app|name")
        return answer(config_.product_name), true;
    if (key == "core:app|version")
        return answer(config_.version), true;
    if (key == "core:app|identifier")
        return answer(config_.identifier), true;

    if (key == "core:event|listen" || key == "core:event|unlisten") {
        bool listen = key == "core:event|listen";
        auto event = read_event(args, key);
        if (!event)
            return refuse(event.error()), true;
        // The id that listen answers is the page's own handler id: listening with handler 7
        // answers 7, and unlisten with eventId 7 removes it.
        auto id = read_id(args, listen ? "handler" : "eventId", key);
        if (!id)
            return refuse(id.error()), true;
        // A listener is the calling document's own: events reach it alone,
        // and it can take back only its own.
        std::scoped_lock lock(mutex_);
        if (listen) {
            // Listening creates the missing levels of the table, while unlisten only searches, so
            // taking back an unknown id adds nothing and still answers null.
            listeners_[call.caller.window_label][call.caller.document][*event].insert(*id);
        } else if (auto w = listeners_.find(call.caller.window_label); w != listeners_.end()) {
            if (auto d = w->second.find(call.caller.document); d != w->second.end())
                if (auto e = d->second.find(*event); e != d->second.end())
                    e->second.erase(*id);
        }
        call.reply.resolve(listen ? std::to_string(*id) : "null");
        return true;
    }
    if (key == "core:event|emit") {
        auto event = read_event(args, key);
        if (!event)
            return refuse(event.error()), true;
        // Replies once the event is handed on, without waiting for the pages to take it: no
        // delivered callback is passed.
        if (auto sent = emit(*event, payload_text(args)); !sent)
            return refuse(sent.error()), true;
        return answer(nullptr), true;
    }
    if (key == "core:event|emit_to") {
        auto target = read_text(args, "target", key);
        if (!target)
            return refuse(target.error()), true;
        auto event = read_event(args, key);
        if (!event)
            return refuse(event.error()), true;
        // Unlike emit, this can fail for a label with no window, and the page then gets that
        // message as its rejection.
        auto sent = emit_to(*target, *event, payload_text(args));
        if (!sent)
            return refuse(sent.error()), true;
        return answer(nullptr), true;
    }

    if (key.starts_with("core:window|")) {
        auto const& window = call.window;
        if (!window) {
            call.reply.reject(key + ": the calling webview has no window");
            return true;
        }
        // "core:window|title" leaves "title". A query that matches no line below falls through to
        // the final false and is reported as not found.
        auto query = std::string_view(key).substr(std::string_view("core:window|").size());
        if (query == "is_maximized") return answer(window->is_maximized()), true;
        if (query == "is_minimized") return answer(window->is_minimized()), true;
        if (query == "is_fullscreen") return answer(window->is_fullscreen()), true;
        if (query == "is_visible") return answer(window->is_visible()), true;
        if (query == "is_focused") return answer(window->is_focused()), true;
        if (query == "is_decorated") return answer(window->is_decorated()), true;
        if (query == "is_always_on_top") return answer(window->is_always_on_top()), true;
        if (query == "title") return answer(window->title()), true;
        if (query == "inner_size") {
            auto size = window->inner_size();
            return answer(json{{"width", size.width}, {"height", size.height}}), true;
        }
    }
    return false;
}

}  // namespace zelvo::webview
