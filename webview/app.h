// The application: configuration, windows by label, the invoke bridge, events,
// state slots and task pools. One main thread owns every window; other threads
// hand work to it through run_on_main / call_on_main.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "base/result.h"
#include "webview/app_handle.h"
#include "webview/invocation.h"
#include "webview/main_queue.h"
#include "webview/state_slots.h"
#include "webview/task_pool.h"
#include "webview/window.h"

namespace zelvo::webview {

struct AssetRequest {
    std::string address;          // the whole request address: zelvo://localhost/a/b?q
    std::string path;             // its path, with the leading "/": "/a/b"
    std::string webview_address;  // the address the requesting webview was opened on
};

struct AssetResponse {
    int status = 200;
    std::string body;
    std::string mime_type;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Serves the program's own scheme; nothing answers 404.
using AssetHandler = std::function<std::optional<AssetResponse>(AssetRequest const&)>;
// Answers the refusal text, or nothing to let the call through.
using AccessCheck = std::function<std::optional<std::string>(CallContext const&)>;

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::optional<std::string> publisher;
    std::filesystem::path data_dir;  // empty: default_data_dir(identifier)
    std::string page_api_script;     // empty: the layer's own page_api_script()
    AssetHandler assets;
    AccessCheck access_check;        // empty: every call is refused
    std::optional<Icon> default_window_icon;
};

// <identifier> inside platform::local_app_data (%LOCALAPPDATA% on Windows,
// $XDG_DATA_HOME or ~/.local/share on Linux).
std::filesystem::path default_data_dir(std::string_view identifier);

class App;
using SetupStep = std::function<Result<void>(App&)>;

// What a backend (GTK, headless) supplies to the shared application code.
class Backend {
public:
    virtual ~Backend() = default;
    virtual Result<std::shared_ptr<Window>> create_window(App& app, WindowOptions const& options) = 0;
    // Runs the main loop on the calling thread until quit(); `started` runs first inside it.
    virtual void run_loop(std::function<void()> started) = 0;
    virtual void quit() = 0;
    // Queues `work` on the main thread (never runs it inline).
    virtual void post(std::function<void()> work) = 0;
    // Runs what is still queued; called on the main thread after the loop ended.
    virtual void drain() = 0;
    virtual std::thread::id main_thread() const = 0;
    // Told of every emit, before delivery (the headless backend records them).
    virtual void emitted(std::string_view target, std::string const& event, std::string const& payload_json) {
        (void)target, (void)event, (void)payload_json;
    }
};

class App {
public:
    App(AppConfig config, CommandHandler handler, SetupStep setup, std::unique_ptr<Backend> backend);
    ~App();
    App(App const&) = delete;
    App& operator=(App const&) = delete;

    AppConfig const& config() const { return config_; }

    // What threads and windows hold in place of the App (see app_handle.h).
    AppHandle handle() const { return AppHandle(core_); }
    std::shared_ptr<MainQueue> const& main_queue() const { return main_; }

    // Runs the setup step and then the main loop on this thread. Answers the exit
    // code: the one passed to exit(), or 101 after "Failed to setup app: <text>".
    int run();
    // Runs the setup step once (main thread); run() calls it when the loop starts.
    Result<void> run_setup();
    // Asks the main loop to end with `code`; from any thread. The first code
    // asked for is the one run() answers.
    void exit(int code);
    std::optional<int> exit_requested() const;

    // Builds a window; from any thread. Fails when the label is taken.
    Result<std::shared_ptr<Window>> create_window(WindowOptions options);
    std::shared_ptr<Window> window(std::string_view label) const;
    std::vector<std::string> window_labels() const;

    // Events: to every document that listens, or to those of one window. A
    // payload over the bridge's size or depth limits is refused and reaches no
    // page. `delivered`, when given, runs once every target has taken the event
    // (or could not be reached): on the main thread, or at once when there is
    // none; not at all when the event is refused.
    Result<void> emit(std::string const& event, std::string const& payload_json,
                      std::function<void()> delivered = {});
    Result<void> emit_to(std::string_view label, std::string const& event, std::string const& payload_json,
                         std::function<void()> delivered = {});

    template <class T, class... Args>
    bool manage(Args&&... args) { return states_.manage<T>(std::forward<Args>(args)...); }
    template <class T>
    Result<std::shared_ptr<T>> state(std::string_view command, std::string_view field = "state") const {
        return states_.get<T>(command, field);
    }
    Result<std::shared_ptr<void>> state(std::type_index type, std::string_view command, std::string_view field) const {
        return states_.get(type, command, field);
    }

    TaskPool& tasks() { return tasks_; }        // "task" commands
    TaskPool& blocking() { return blocking_; }  // slow exchanges, installers

    bool on_main_thread() const { return main_->on_main_thread(); }
    // Queues `work` on the main thread; false once the loop has ended.
    bool run_on_main(std::function<void()> work);
    // Runs `work` on the main thread and waits for its result (inline when
    // already there). Fails with "stopped" once the loop has ended.
    template <class F>
    auto call_on_main(F&& work) -> Result<std::invoke_result_t<F&>>;

    // The bridge entry of every backend: origin checks, the access check, the
    // layer's own commands, then the program's handler. Main thread only.
    void handle_call(CallContext caller, std::string args_json, Reply reply);

    // Backends report window lifetime, and each new top-level document, which
    // starts with no event listeners (a page never inherits the last one's).
    // When the last window has closed, the loop ends with code 0.
    void window_closed(std::string const& label);
    void document_changed(std::string const& label);
    // Documents of the window that are no longer shown take their listeners.
    void documents_gone(std::string_view label, std::vector<DocumentId> const& documents);

private:
    bool framework_command(Invocation& call);
    Result<void> deliver(std::optional<std::string_view> label, std::string const& event,
                         std::string const& payload_json, std::function<void()> delivered);

    AppConfig config_;
    CommandHandler handler_;
    SetupStep setup_;
    std::unique_ptr<Backend> backend_;
    StateSlots states_;
    std::shared_ptr<MainQueue> main_;
    std::shared_ptr<AppHandle::Core> core_;

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Window>, std::less<>> windows_;
    // label -> document -> event -> listener ids
    using DocumentListeners = std::map<std::string, std::set<std::int64_t>, std::less<>>;
    std::map<std::string, std::map<DocumentId, DocumentListeners>, std::less<>> listeners_;
    bool setup_done_ = false;
    std::optional<int> exit_code_;

    TaskPool tasks_;
    TaskPool blocking_;
};

template <class F>
auto App::call_on_main(F&& work) -> Result<std::invoke_result_t<F&>> {
    return main_->call(std::forward<F>(work));
}

}  // namespace zelvo::webview
