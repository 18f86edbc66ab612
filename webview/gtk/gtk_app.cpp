/*
 * Runs the application on GTK and WebKitGTK: windows, the page-to-shell bridge, the program's own
 * scheme and the main loop. make_app builds one GtkBackend, whose web context is made at the first
 * window and shared by the later ones. A page's call arrives in on_message, is parsed in on_call
 * and goes to App::handle_call; its answer is brought back to the main thread before it reaches
 * the engine. Events travel the other way, through deliver_event and on_event_taken. Window
 * methods reach the widgets through act or query, and on_destroy is the one place that marks a
 * window closed.
 */
#include "webview/gtk/gtk_app.h"
#include "webview/gtk/bridge_setup.h"
#include "webview/gtk/bridge_wire.h"
#include "webview/gtk/glib_ptr.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/private_folder.h"
#include "webview/page_api.h"

namespace zelvo::webview::gtk {

namespace {

// GLib calls us from C: nothing may unwind through its frames.
template <class F>
void guarded(F&& f) noexcept {
    // The function is noexcept, so anything not caught here would end the process. A callback that
    // answers GLib keeps its return value outside the body, and the value set so far stands when
    // the body fails.
    try {
        f();
    } catch (...) {
        std::fputs("[webview] callback failed\n", stderr);
    }
}

// Sorts by error domain first, because codes are unique only within a domain. A null error and any
// pair not listed give Other. For example, G_IO_ERROR with G_IO_ERROR_HOST_UNREACHABLE gives
// CannotConnect, while any code in G_TLS_ERROR gives Tls.
NavigationErrorKind classify(GError const* error) {
    if (!error)
        return NavigationErrorKind::Other;
    if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
        return NavigationErrorKind::Cancelled;
    if (error->domain == WEBKIT_POLICY_ERROR && error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
        return NavigationErrorKind::Cancelled;
    if (error->domain == G_RESOLVER_ERROR)
        return NavigationErrorKind::HostNotResolved;
    if (error->domain == G_TLS_ERROR)
        return NavigationErrorKind::Tls;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_TIMED_OUT:
            return NavigationErrorKind::Timeout;
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_CONNECTION_CLOSED:
            return NavigationErrorKind::CannotConnect;
        case G_IO_ERROR_HOST_NOT_FOUND:
            return NavigationErrorKind::HostNotResolved;
        case G_IO_ERROR_CANCELLED:
            return NavigationErrorKind::Cancelled;
        default:
            break;
        }
    }
    return NavigationErrorKind::Other;
}

// Work handed to GLib as a heap-held function, run once.
gboolean run_work(gpointer work) {
    // Does not free the function: GLib calls drop_work when it destroys the source, which also
    // covers work that never ran.
    guarded([work] { (*static_cast<std::function<void()>*>(work))(); });
    return G_SOURCE_REMOVE;
}
void drop_work(gpointer work) { delete static_cast<std::function<void()>*>(work); }

void add_user_script(WebKitUserContentManager* manager, std::string const& source,
                     WebKitUserContentInjectedFrames frames) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                      nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

// Owns a ref of the page's call until the answer goes back. Main thread only.
struct PendingReply {
    WebKitUserMessage* call;
    // Takes a ref of its own, since the signal that hands over the message only lends it.
    explicit PendingReply(WebKitUserMessage* message) : call(WEBKIT_USER_MESSAGE(g_object_ref(message))) {}
    PendingReply(PendingReply const&) = delete;
    PendingReply& operator=(PendingReply const&) = delete;
    ~PendingReply() { g_object_unref(call); }
    void send(std::string const& text) {
        // The text variant and the reply message both start out floating and are taken over by the
        // call they are passed to, so nothing is let go here.
        GVariant* answer = g_variant_new_string(text.c_str());
        webkit_user_message_send_reply(call, webkit_user_message_new(kReplyMessage, answer));
    }
};

// A reply settled after the main loop has gone cannot be let go safely on
// this thread; the process is ending, so it is kept, reachable, until then.
void park_off_main(std::shared_ptr<PendingReply> pending) {
    static std::mutex mutex;
    // Held through a pointer that is never deleted, so the exit-time clean-up of statics does not
    // drop the parked refs either.
    static auto* parked = new std::vector<std::shared_ptr<PendingReply>>();
    std::scoped_lock lock(mutex);
    parked->push_back(std::move(pending));
}

class GtkBackend;

// One top-level GTK window holding one web view. The setters and the getters that ask a widget run
// their work on the main thread and wait for it; the state flags are atomics and are read in
// place. The object must be owned by a shared_ptr, since on_destroy calls shared_from_this and
// queued work holds a weak_ptr. window_, view_ and manager_ become null once the window is
// destroyed.
class WebviewWindow final : public Window, public std::enable_shared_from_this<WebviewWindow> {
public:
    WebviewWindow(App& app, GtkBackend& backend, WindowOptions options)
        : app_(app.handle()), main_(app.main_queue()), backend_(backend), options_(std::move(options)) {}
    ~WebviewWindow() override;

    Result<void> build(WebKitWebContext* context, AppConfig const& config);
    WindowOptions const& options() const { return options_; }

    std::string const& label() const override { return options_.label; }

    Result<void> show() override {
        return act([this] {
            gtk_widget_show_all(widget());
            gtk_window_deiconify(gtk_window());
        });
    }
    Result<void> hide() override { return act([this] { gtk_widget_hide(widget()); }); }
    Result<void> focus() override {
        return act([this] {
            gtk_window_present_with_time(gtk_window(), GDK_CURRENT_TIME);
            gtk_widget_grab_focus(GTK_WIDGET(view_));
        });
    }
    Result<void> close() override {
        // Destroying emits the destroy signal before the call returns, so on_destroy has already
        // run when close answers. A second close finds closed_ set and gets window-closed.
        return act([this] { gtk_widget_destroy(widget()); });
    }
    Result<void> center() override { return act([this] { center_now(); }); }
    Result<void> maximize() override { return act([this] { gtk_window_maximize(gtk_window()); }); }
    Result<void> unmaximize() override { return act([this] { gtk_window_unmaximize(gtk_window()); }); }
    Result<void> minimize() override { return act([this] { gtk_window_iconify(gtk_window()); }); }
    Result<void> set_fullscreen(bool on) override {
        // fullscreen_ is not set here: GTK only asks the window manager, and on_state records what
        // came of it.
        return act([this, on] { on ? gtk_window_fullscreen(gtk_window()) : gtk_window_unfullscreen(gtk_window()); });
    }
    Result<void> set_always_on_top(bool on) override {
        return act([this, on] {
            // above_ is set at once so that a getter called next agrees; on_state corrects it if
            // the window manager reports otherwise.
            gtk_window_set_keep_above(gtk_window(), on);
            above_ = on;
        });
    }
    Result<void> set_decorations(bool on) override {
        return act([this, on] { gtk_window_set_decorated(gtk_window(), on); });
    }
    Result<void> set_inner_size(Size size) override {
        // Written as negated comparisons so that NaN is refused too. A width of 0.5 is refused,
        // since the cast below would make it 0; 800.9 passes and becomes 800.
        if (!(size.width >= 1) || !(size.height >= 1))
            return fail("window", "inner size must be positive");
        return act([this, size] {
            gtk_window_resize(gtk_window(), static_cast<int>(size.width), static_cast<int>(size.height));
        });
    }
    Result<void> set_title(std::string title) override {
        return act([this, title = std::move(title)] { gtk_window_set_title(gtk_window(), title.c_str()); });
    }

    bool is_maximized() const override { return maximized_; }
    bool is_minimized() const override { return minimized_; }
    bool is_fullscreen() const override { return fullscreen_; }
    bool is_focused() const override { return focused_; }
    bool is_always_on_top() const override { return above_; }
    bool is_closed() const override { return closed_; }
    bool is_visible() const override {
        return query(false, [this] { return static_cast<bool>(gtk_widget_get_visible(widget())); });
    }
    bool is_decorated() const override {
        return query(false, [this] { return static_cast<bool>(gtk_window_get_decorated(gtk_window())); });
    }
    Size inner_size() const override {
        return query(Size{}, [this] {
            int w = 0, h = 0;
            gtk_window_get_size(gtk_window(), &w, &h);
            return Size{double(w), double(h)};
        });
    }
    std::string title() const override {
        return query(std::string(), [this] {
            char const* t = gtk_window_get_title(gtk_window());
            return std::string(t ? t : "");
        });
    }

    Result<void> eval(std::string script) override {
        // The null callback means nobody hears of a script error: success says only that the
        // script was handed to the view.
        return act([this, script = std::move(script)] {
            webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
        });
    }
    std::string url() const override {
        return query(std::string(), [this] {
            char const* uri = webkit_web_view_get_uri(view_);
            return std::string(uri ? uri : "");
        });
    }
    Result<void> navigate(std::string address) override {
        return act([this, address = std::move(address)] { webkit_web_view_load_uri(view_, address.c_str()); });
    }
    Result<void> load_html(std::string html, std::string base_address) override {
        return act([this, html = std::move(html), base = std::move(base_address)] {
            webkit_web_view_load_html(view_, html.c_str(), base.empty() ? nullptr : base.c_str());
        });
    }
    void clear_browsing_data(std::function<void(Result<void>)> done) override;

    void on_navigation_failed(std::function<bool(NavigationFailure const&)> handler) override {
        add(failed_handlers_, std::move(handler));
    }
    void on_load_finished(std::function<void(std::string const&)> handler) override {
        add(load_handlers_, std::move(handler));
    }
    void on_focus_gained(std::function<void()> handler) override { add(focus_handlers_, std::move(handler)); }
    void on_closed(std::function<void()> handler) override { add(closed_handlers_, std::move(handler)); }

    void deliver_event(std::vector<DocumentId> const& documents, std::string const& event,
                       std::string const& payload_json, EventTaken taken) override;

private:
    GtkWidget* widget() const { return window_; }
    GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }

    template <class F>
    Result<void> act(F work) {
        // work is captured by reference, which holds because call waits until it has run or been
        // refused. The closed test is made on the main thread, where on_destroy also runs, so the
        // window cannot close between the test and the start of the work.
        auto done = main_->call([this, &work]() -> Result<void> {
            if (closed_ || !window_)
                return fail("window-closed", "the window is closed");
            work();
            return {};
        });
        // Two failures are kept apart: done itself fails when the queue has stopped, and the
        // result inside it tells of a closed window.
        if (!done)
            return fail(std::move(done.error()));
        return *done;
    }
    // As act, but for getters that cannot report failure: a closed window and a stopped queue both
    // give the fallback. title, for example, answers an empty text after close.
    template <class T, class F>
    T query(T fallback, F work) const {
        auto done = main_->call([this, &work, &fallback]() -> T {
            if (closed_ || !window_)
                return fallback;
            return work();
        });
        return done ? *done : fallback;
    }
    template <class H>
    void add(std::vector<H>& list, H handler) {
        std::scoped_lock lock(handlers_mutex_);
        list.push_back(std::move(handler));
    }
    // Callers run the handlers from the copy with the mutex free, so a handler may register
    // another one without deadlock; the new one is first called at the next event.
    template <class H>
    std::vector<H> copy(std::vector<H> const& list) {
        std::scoped_lock lock(handlers_mutex_);
        return list;
    }

    void center_now() {
        // The window's monitor is known only once it is realized; before that the primary one is
        // used, and where none is marked primary, the first.
        GdkDisplay* display = gtk_widget_get_display(widget());
        GdkWindow* gdk = gtk_widget_get_window(widget());
        GdkMonitor* monitor =
            gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
        if (!monitor)
            monitor = gdk_display_get_monitor(display, 0);
        if (!monitor)
            return;
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        int w = 0, h = 0;
        gtk_window_get_size(gtk_window(), &w, &h);
        // The work area leaves out panels, and its origin need not be 0. With an area of 1920 by
        // 1040 at (0, 40) and a window of 800 by 600, the window moves to x = 1120 / 2 = 560 and y
        // = 40 + 440 / 2 = 260.
        gtk_window_move(gtk_window(), area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
    }

    // Signal handlers (main thread).
    static gboolean on_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
    void on_call(WebKitUserMessage* call);
    static void on_event_taken(GObject* view, GAsyncResult* result, gpointer taken);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
    static gboolean on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                                  gpointer self);
    static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);

    bool report_failure(NavigationFailure const& failure) {
        bool taken = false;
        // Each handler is called even after one has taken the failure, because the call stands to
        // the left of the ||. With answers true then false the result is still true; with no
        // handlers it is false.
        for (auto& handler : copy(failed_handlers_))
            taken = handler(failure) || taken;
        return taken;
    }

    AppHandle const app_;
    std::shared_ptr<MainQueue> const main_;
    GtkBackend& backend_;  // lives as long as the App: used only in work the App's main queue runs
    WindowOptions const options_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    // A ref this object owns, unlike window_ and view_, which GTK keeps until the window is
    // destroyed.
    WebKitUserContentManager* manager_ = nullptr;
    std::atomic<bool> maximized_{false}, minimized_{false}, fullscreen_{false}, focused_{false}, above_{false},
        closed_{false};

    std::mutex handlers_mutex_;
    std::vector<std::function<bool(NavigationFailure const&)>> failed_handlers_;
    std::vector<std::function<void(std::string const&)>> load_handlers_;
    std::vector<std::function<void()>> focus_handlers_, closed_handlers_;
};

// Owns the main loop and the web context that the windows share, so cookies and other site data
// are common to them. Windows keep a plain reference to it. app_ must be attached before the first
// window is created, because making the context reads the configuration through it.
class GtkBackend final : public Backend {
public:
    // The constructing thread is taken as the main one, so the backend must be built on the thread
    // that will run the loop.
    GtkBackend() : main_(std::this_thread::get_id()) {}
    ~GtkBackend() override {
        if (loop_)
            g_main_loop_unref(loop_);
    }

    void attach(App& app) { app_ = &app; }

    Result<std::shared_ptr<Window>> create_window(App& app, WindowOptions const& options) override {
        auto window = std::make_shared<WebviewWindow>(app, *this, options);
        // context() comes first because it fills data_folder_ and extension_, which the two tests
        // below read. The folder is tested first, since a refused folder leaves extension_
        // untouched. A refused folder also leaves no context, so the next window tries again.
        WebKitWebContext* const web = context();
        if (!data_folder_)
            return fail(data_folder_.error());
        if (!extension_)
            return fail(extension_.error());
        auto built = window->build(web, app.config());
        if (!built)
            return fail(std::move(built.error()));
        return std::shared_ptr<Window>(window);
    }

    void run_loop(std::function<void()> started) override {
        loop_ = g_main_loop_new(nullptr, FALSE);
        // A source, not post(): on this thread post() would run it at once,
        // and a quit asked for before the loop runs would be lost.
        g_idle_add_full(G_PRIORITY_DEFAULT, &run_work, new std::function<void()>(std::move(started)), &drop_work);
        g_main_loop_run(loop_);
    }
    void quit() override {
        post([this] {
            if (loop_)
                g_main_loop_quit(loop_);
        });
    }
    void post(std::function<void()> work) override {
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &run_work, new std::function<void()>(std::move(work)),
                                   &drop_work);
    }
    void drain() override {
        // Bounded: the engine keeps adding sources of its own.
        for (int i = 0; i < 10000 && g_main_context_pending(nullptr); ++i)
            g_main_context_iteration(nullptr, FALSE);
    }
    std::thread::id main_thread() const override { return main_; }

    WebKitWebContext* context() {
        if (!context_)
            make_context();
        return context_.get();
    }
    WebKitWebsiteDataManager* data_manager() { return webkit_web_context_get_website_data_manager(context()); }

private:
    void make_context() {
        auto dir = app_->config().data_dir.string();
        auto cache = (app_->config().data_dir / "cache").string();
        // Checked before any engine object is made, because the data manager is given the folder's
        // path and the engine writes there.
        data_folder_ = private_data_folder(app_->config().data_dir);
        if (!data_folder_)
            return;  // no engine writes where it should not
        GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
            "base-data-directory", dir.c_str(), "base-cache-directory", cache.c_str(), nullptr));
        context_.reset(webkit_web_context_new_with_website_data_manager(manager.get()));
        // Cookies live in the data folder, so a sign-in survives a restart.
        auto cookies = (app_->config().data_dir / "cookies.sqlite").string();
        webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                                     cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

        std::string scheme(kAssetScheme);
        // The backend is passed as a plain pointer with no destroy callback, so it must outlive
        // the requests on its context.
        webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(), &GtkBackend::serve_asset, this,
                                               nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
        // Secure keeps resources on this scheme from counting as insecure content in https pages.
        // CORS-enabled lets cross-origin requests to it go through the usual CORS checks instead
        // of being refused for their scheme.
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
        extension_ = load_bridge_extension(context_.get());
    }

    // The session cookies live in the data folder: it is ours alone, as a
    // browser's profile is. One that others could enter is closed to them;
    // a link, or a folder that is not ours, is refused outright.
    static Result<void> private_data_folder(std::filesystem::path const& dir) {
        // Only the parents are made here, and a failure is ignored: the folder itself is left to
        // ensure_private_folder, whose answer decides.
        std::error_code ignored;
        if (dir.has_parent_path())
            std::filesystem::create_directories(dir.parent_path(), ignored);
        auto made = platform::ensure_private_folder(dir, platform::OthersAccess::Tighten);
        if (made)
            return {};
        auto refused = [&](char const* why) {
            return fail("data-folder", "the data folder " + dir.string() + " is not ours: " + why);
        };
        switch (made.error().problem) {
        case platform::FolderProblem::Link:
            return refused("a link stands at its name");
        case platform::FolderProblem::NotFolder:
            return refused("it is not a folder");
        case platform::FolderProblem::OtherOwner:
            return refused("another user owns it");
        default:
            // Not made or not inspected: the engine runs without keeping its data.
            std::fprintf(stderr, "[webview] data folder %s: %s\n", dir.c_str(),
                         std::generic_category().message(made.error().os_error).c_str());
            return {};
        }
    }

    static void serve_asset(WebKitURISchemeRequest* request, gpointer self) {
        guarded([&] { static_cast<GtkBackend*>(self)->serve(request); });
    }

    void serve(WebKitURISchemeRequest* request) {
        AssetRequest asset;
        char const* uri = webkit_uri_scheme_request_get_uri(request);
        char const* path = webkit_uri_scheme_request_get_path(request);
        asset.address = uri ? uri : "";
        // An address with no path is served as the root, so the handler sees at least a slash.
        asset.path = path && *path ? path : "/";
        // Read from the view itself: its first request may come before the
        // application has filed the window under its label.
        if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request))
            if (auto* opened = static_cast<char const*>(g_object_get_data(G_OBJECT(view), "zelvo-opened")))
                asset.webview_address = opened;

        std::optional<AssetResponse> answer;
        if (app_->config().assets)
            answer = app_->config().assets(asset);
        if (!answer)
            answer = AssetResponse{404, "not found", "text/plain", {}};

        // Moved to the heap so the bytes keep one address while the engine reads the stream,
        // possibly after this method has returned.
        auto* body = new std::string(std::move(answer->body));
        GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(
            body->data(), static_cast<gssize>(body->size()), [](gpointer) {}));
        // The stream does not own the bytes; keep them alive with it.
        g_object_set_data_full(G_OBJECT(stream.get()), "zelvo-body", body,
                               [](gpointer p) { delete static_cast<std::string*>(p); });
        GObjectPtr<WebKitURISchemeResponse> response(
            webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body->size())));
        webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer->status), nullptr);
        if (!answer->mime_type.empty())
            webkit_uri_scheme_response_set_content_type(response.get(), answer->mime_type.c_str());
        if (!answer->headers.empty()) {
            SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
            for (auto const& [name, value] : answer->headers)
                soup_message_headers_append(headers, name.c_str(), value.c_str());
            webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
        }
        webkit_uri_scheme_request_finish_with_response(request, response.get());
    }

    std::thread::id main_;
    App* app_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GObjectPtr<WebKitWebContext> context_;
    Result<void> data_folder_;
    Result<void> extension_;
};

WebviewWindow::~WebviewWindow() {
    // An open window is filed with the App, which lets go of it on the main
    // thread; only a closed one can go elsewhere (a pool thread that held it
    // for a call), and its content manager must still be let go on the main
    // thread: the engine's objects are not thread-safe.
    GtkWidget* window = closed_ ? nullptr : window_;
    WebKitWebView* view = view_;
    WebKitUserContentManager* manager = manager_;
    // release captures plain pointers and never touches the object, because when it is queued it
    // may run after the destructor has ended. self serves only as the key the signal handlers were
    // connected with.
    void* self = this;
    auto release = [window, view, manager, self] {
        if (window) {
            // Disconnected before the destroy, or on_destroy would run on an object that no longer
            // has a shared owner.
            g_signal_handlers_disconnect_by_data(window, self);
            g_signal_handlers_disconnect_by_data(view, self);
            g_signal_handlers_disconnect_by_data(manager, self);
            gtk_widget_destroy(window);
        }
        if (manager)
            g_object_unref(manager);
    };
    // A window that was closed has had its pointers cleared by on_destroy, and one that was never
    // built has none, so there is nothing to let go.
    if (!window && !manager)
        return;
    if (main_->on_main_thread())
        release();
    else
        (void)main_->post(release);  // after the loop: left to the process's end
}

// Makes the manager, the view and the window, connects the signals, and only then starts the first
// load. The order matters: the scripts must be with the manager before a document starts, and the
// handlers must be connected before the load can raise a signal. Call it on the main thread and
// once per object, as it overwrites the members.
Result<void> WebviewWindow::build(WebKitWebContext* context, AppConfig const& config) {
    manager_ = webkit_user_content_manager_new();
    add_bridge(manager_, config.page_api_script);
    for (auto const& script : options_.init_scripts)
        add_user_script(manager_, script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         manager_, nullptr));
    g_signal_connect(view_, "user-message-received", G_CALLBACK(on_message), this);
    // serve reads this for requests on the program's scheme, so it is copied onto the view before
    // the load below can cause one. It keeps the address first opened even when the view later
    // navigates elsewhere.
    g_object_set_data_full(G_OBJECT(view_), "zelvo-opened", g_strdup(options_.page.address().c_str()), g_free);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    // A document kept for the way back would come back without its page
    // scripts run again, and with a bridge that refuses it: going back loads
    // the page anew.
    webkit_settings_set_enable_page_cache(settings, FALSE);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The container takes over the view's floating ref, so destroying the window lets go of the
    // view too.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_window_set_title(gtk_window(), options_.title.c_str());
    if (options_.inner_size)
        gtk_window_set_default_size(gtk_window(), static_cast<int>(options_.inner_size->width),
                                    static_cast<int>(options_.inner_size->height));
    if (options_.min_inner_size) {
        GdkGeometry hints{};
        hints.min_width = static_cast<int>(options_.min_inner_size->width);
        hints.min_height = static_cast<int>(options_.min_inner_size->height);
        gtk_window_set_geometry_hints(gtk_window(), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(gtk_window(), options_.resizable);
    gtk_window_set_decorated(gtk_window(), options_.decorations);
    gtk_window_set_keep_above(gtk_window(), options_.always_on_top);
    above_ = options_.always_on_top;
    gtk_window_set_skip_taskbar_hint(gtk_window(), options_.skip_taskbar);
    gtk_window_set_skip_pager_hint(gtk_window(), options_.skip_taskbar);
    gtk_window_set_focus_on_map(gtk_window(), options_.focused);
    if (options_.centered)
        gtk_window_set_position(gtk_window(), GTK_WIN_POS_CENTER);
    if (options_.maximized)
        gtk_window_maximize(gtk_window());
    if (options_.background) {
        // Each part from 0 to 255 becomes a fraction from 0 to 1, so 51 gives 0.2.
        GdkRGBA color{options_.background->red / 255.0, options_.background->green / 255.0,
                      options_.background->blue / 255.0, options_.background->alpha / 255.0};
        webkit_web_view_set_background_color(view_, &color);
        // Until the page's first frame the window itself shows: paint it too.
        std::string rule = "window { background-color: " + css_rgba(*options_.background) + "; }";
        GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
        if (gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr))
            gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css.get()),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    auto const& icon = options_.icon ? options_.icon : config.default_window_icon;
    // The size test protects the read that follows: at four bytes a pixel, 32 by 32 needs exactly
    // 4096 bytes, with rows of 128. An icon with any other byte count is left out without an
    // error.
    if (icon && icon->width > 0 && icon->height > 0 &&
        icon->rgba.size() == static_cast<std::size_t>(icon->width) * icon->height * 4) {
        GObjectPtr<GdkPixbuf> pixels(gdk_pixbuf_new_from_data(const_cast<guchar*>(icon->rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8,
                                                              icon->width, icon->height, icon->width * 4, nullptr,
                                                              nullptr));
        // The first pixbuf borrows the icon's bytes; the copy owns its own, so GTK may keep it
        // after the icon's owner is gone.
        GObjectPtr<GdkPixbuf> owned(gdk_pixbuf_copy(pixels.get()));
        gtk_window_set_icon(gtk_window(), owned.get());
    }

    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

    webkit_web_view_load_uri(view_, options_.page.address().c_str());
    gtk_widget_show(GTK_WIDGET(view_));
    if (options_.visible) {
        gtk_widget_show(window_);
        if (options_.focused)
            gtk_window_present(gtk_window());
    } else {
        gtk_widget_realize(window_);
    }
    return {};
}

void WebviewWindow::clear_browsing_data(std::function<void(Result<void>)> done) {
    auto shared_done = std::make_shared<std::function<void(Result<void>)>>(std::move(done));
    auto posted = main_->post([self = weak_from_this(), shared_done] {
        auto window = self.lock();
        // A living window does not prove a living App: backend_ goes with the App, so it is not
        // used unless the handle is alive. Both are checked on the main thread, where the App is
        // destroyed.
        if (!window || !window->app_.alive()) {
            if (*shared_done)
                (*shared_done)(fail("stopped", "the application has ended"));
            return;
        }
        auto* heap = new std::function<void(Result<void>)>(std::move(*shared_done));
        auto types = static_cast<WebKitWebsiteDataTypes>(
            WEBKIT_WEBSITE_DATA_COOKIES | WEBKIT_WEBSITE_DATA_LOCAL_STORAGE | WEBKIT_WEBSITE_DATA_SESSION_STORAGE |
            WEBKIT_WEBSITE_DATA_DISK_CACHE | WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_INDEXEDDB_DATABASES |
            WEBKIT_WEBSITE_DATA_OFFLINE_APPLICATION_CACHE);
        // The zero time span means data of whatever age. The store belongs to the shared context,
        // so this clears it for the other windows too. The engine holds heap until the completion
        // handler takes ownership back.
        webkit_website_data_manager_clear(
            window->backend_.data_manager(), types, 0, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::function<void(Result<void>)>> callback(
                    static_cast<std::function<void(Result<void>)>*>(data));
                GError* error = nullptr;
                Result<void> outcome;
                if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error)) {
                    outcome = fail("clear-data", error ? error->message : "clearing failed");
                    g_clear_error(&error);
                }
                guarded([&] {
                    if (*callback)
                        (*callback)(outcome);
                });
            },
            heap);
    });
    // The waiter learns at once that nothing will be cleared.
    if (!posted && *shared_done)
        (*shared_done)(fail("stopped", "the application has ended"));
}

// One event on its way to a page's documents, until the page answers.
struct EventDelivery {
    std::vector<DocumentId> documents;
    EventTaken taken;

    // Hands back the documents that did not take the event: the whole list when the page cannot be
    // reached, an empty one when each document took it.
    void done(std::vector<DocumentId> gone) {
        guarded([&] {
            if (taken)
                taken(std::move(gone));
        });
    }
};

void WebviewWindow::deliver_event(std::vector<DocumentId> const& documents, std::string const& event,
                                  std::string const& payload_json, EventTaken taken) {
    auto delivery = std::make_shared<EventDelivery>(EventDelivery{documents, std::move(taken)});
    bool const posted = main_->post([self = weak_from_this(), event, payload_json, delivery] {
        auto window = self.lock();
        // GVariant texts must be UTF-8; a payload that is not reaches no page.
        if (!window || window->closed_ || !g_utf8_validate(payload_json.data(), -1, nullptr))
            return delivery->done(delivery->documents);
        auto const& numbers = delivery->documents;
        // The variant copies the numbers and the texts, which has to happen before delivery is
        // moved into the heap object in the next statement. For two documents the argument is an
        // array of two 64-bit numbers followed by the two strings.
        GVariant* params = g_variant_new(
            "(@atss)", g_variant_new_fixed_array(G_VARIANT_TYPE_UINT64, numbers.data(), numbers.size(), sizeof(guint64)),
            event.c_str(), payload_json.c_str());
        // Arguments, not script text: the payload is never parsed as code.
        webkit_web_view_send_message_to_page(window->view_, webkit_user_message_new(kEventMessage, params), nullptr,
                                             &WebviewWindow::on_event_taken, new EventDelivery(std::move(*delivery)));
    });
    if (!posted)
        delivery->done(delivery->documents);
}

void WebviewWindow::on_event_taken(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<EventDelivery> delivery(static_cast<EventDelivery*>(data));
    GObjectPtr<WebKitUserMessage> reply(
        webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
    GVariant* gone = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
    // No answer: the page's process ended or the view went, and every
    // document with it.
    if (!gone || !g_variant_is_of_type(gone, G_VARIANT_TYPE("at")))
        return delivery->done(std::move(delivery->documents));
    // count is in elements, not bytes, so numbers + count is the end. An empty array means each
    // document took the event. The array belongs to the reply, so it is copied while the reply is
    // still held.
    gsize count = 0;
    auto const* numbers = static_cast<guint64 const*>(g_variant_get_fixed_array(gone, &count, sizeof(guint64)));
    delivery->done(std::vector<DocumentId>(numbers, numbers + count));
}

// The name decides the route: a document that has gone gives up its listeners, and a call goes to
// on_call. TRUE tells the engine that the message is dealt with, even when its content was
// malformed; FALSE passes on names that are not ours.
gboolean WebviewWindow::on_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
    auto* window = static_cast<WebviewWindow*>(self);
    char const* name = webkit_user_message_get_name(message);
    if (g_strcmp0(name, kGoneMessage) == 0) {
        guarded([&] {
            GVariant* number = webkit_user_message_get_parameters(message);
            if (number && g_variant_is_of_type(number, G_VARIANT_TYPE_UINT64))
                window->app_.with_app([&](App& app) {
                    app.documents_gone(window->options_.label, {g_variant_get_uint64(number)});
                });
        });
        return TRUE;
    }
    if (g_strcmp0(name, kCallMessage) != 0)
        return FALSE;
    guarded([&] { window->on_call(message); });
    return TRUE;
}

// Turns one message into an App call with an answer for each path: malformed input is refused at
// once, a parsed call is answered through the Reply, and a call that comes during shutdown is
// rejected.
void WebviewWindow::on_call(WebKitUserMessage* call) {
    GVariant* text = webkit_user_message_get_parameters(call);
    if (!text || !g_variant_is_of_type(text, G_VARIANT_TYPE_STRING)) {
        PendingReply(call).send(encode_bridge_reply("null", Outcome{false, "bad request"}));
        return;
    }
    gsize size = 0;
    char const* chars = g_variant_get_string(text, &size);
    std::string_view const message(chars, size);
    auto request = parse_bridge_request(message);
    if (!request) {
        // Answered as a failed call, so the page's promise settles.
        auto refused_id = bridge_request_id(message);
        PendingReply(call).send(
            encode_bridge_reply(refused_id.empty() ? "null" : refused_id, Outcome{false, request.error().message}));
        return;
    }

    // Holds a ref that outlives this signal, since the command may settle later and on another
    // thread.
    auto pending = std::make_shared<PendingReply>(call);
    std::string id = request->id_json;
    // The engine's reply is not thread-safe: it is answered and let go on
    // the main thread only, whichever thread settles the call.
    Reply answer(request->command, [main = main_, pending, id](Outcome outcome) mutable {
        // Moved out, so the closure holds no ref once the call is settled, wherever the closure is
        // later destroyed.
        auto owned = std::move(pending);
        auto text = encode_bridge_reply(id, outcome);
        if (main->on_main_thread()) {
            owned->send(text);
            return;
        }
        // The queued work holds the only ref, so the last let-go is on the main thread too.
        auto* box = new std::shared_ptr<PendingReply>(std::move(owned));
        // The work carries a plain pointer to the box: if the queue refuses the work and it is
        // destroyed on this thread, the ref inside is untouched and can still be parked.
        if (!main->post([box, text] {
                std::unique_ptr<std::shared_ptr<PendingReply>> last(box);
                (*last)->send(text);
            })) {
            park_off_main(std::move(*box));
            delete box;
        }
    });
    // command is copied, not moved, as the rejection below still needs it. The origin and the
    // address are the ones sent with the message, not read from the view.
    CallContext caller{request->command,           options_.label, options_.label, std::move(request->origin),
                       std::move(request->address), request->document};
    bool taken = app_.with_app(
        [&](App& app) { app.handle_call(std::move(caller), std::move(request->args_json), answer); });
    if (!taken)
        answer.reject(request->command + ": the application is shutting down");
}

void WebviewWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    guarded([&] {
        auto* window = static_cast<WebviewWindow*>(self);
        // Commit is the moment the new document replaces the old one, so the listeners are dropped
        // here and not at the start of a load that may still fail.
        if (event == WEBKIT_LOAD_COMMITTED) {
            window->app_.with_app([&](App& app) { app.document_changed(window->options_.label); });
        } else if (event == WEBKIT_LOAD_FINISHED) {
            // Read at the end of the load, so after a redirect the handlers get the final address.
            // The engine also raises this event after a failed load.
            char const* uri = webkit_web_view_get_uri(view);
            std::string address(uri ? uri : "");
            for (auto& handler : window->copy(window->load_handlers_))
                handler(address);
        }
    });
}

gboolean WebviewWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
    // Stays false if a handler throws, so the engine then goes on with its own error handling.
    // True means a handler took the failure and the engine shows no error page of its own.
    bool taken = false;
    guarded([&] {
        NavigationFailure failure{uri ? uri : "", classify(error), error ? error->code : 0,
                                  error && error->message ? error->message : "",
                                  error ? g_quark_to_string(error->domain) : ""};
        taken = static_cast<WebviewWindow*>(self)->report_failure(failure);
    });
    return taken;
}

gboolean WebviewWindow::on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags flags,
                                      gpointer self) {
    bool taken = false;
    guarded([&] {
        // There is no GError here: the code carries the certificate flags as a bit set, so several
        // problems can show in one number.
        NavigationFailure failure{uri ? uri : "", NavigationErrorKind::Tls, static_cast<int>(flags),
                                  "TLS certificate not trusted"};
        taken = static_cast<WebviewWindow*>(self)->report_failure(failure);
    });
    return taken;
}

gboolean WebviewWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* window = static_cast<WebviewWindow*>(self);
    auto state = event->new_window_state;
    window->maximized_ = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    window->minimized_ = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    window->fullscreen_ = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    // Read only when it changed: an event about something else, say a maximize, could otherwise
    // overwrite the value from set_always_on_top before the window manager has acted on it.
    if (event->changed_mask & GDK_WINDOW_STATE_ABOVE)
        window->above_ = (state & GDK_WINDOW_STATE_ABOVE) != 0;
    return FALSE;
}

gboolean WebviewWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
    guarded([&] {
        auto* window = static_cast<WebviewWindow*>(self);
        window->focused_ = true;
        for (auto& handler : window->copy(window->focus_handlers_))
            handler();
    });
    return FALSE;
}

gboolean WebviewWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<WebviewWindow*>(self)->focused_ = false;
    return FALSE;
}

void WebviewWindow::on_destroy(GtkWidget*, gpointer self) {
    guarded([&] {
        auto* window = static_cast<WebviewWindow*>(self);
        // Keep this object alive while the application lets go of it.
        auto keep = window->shared_from_this();
        // Set before anything is let go, so work already queued, or started by a handler below,
        // fails with window-closed instead of using the dead widgets.
        window->closed_ = true;
        window->focused_ = false;
        // The view and its content manager may outlive this object; nothing
        // of theirs may call back into it.
        g_signal_handlers_disconnect_by_data(window->view_, window);
        g_signal_handlers_disconnect_by_data(window->manager_, window);
        window->window_ = nullptr;
        window->view_ = nullptr;
        // Let go here, on the main thread, whichever thread drops the window last.
        if (window->manager_)
            g_object_unref(std::exchange(window->manager_, nullptr));
        // The App is told before the handlers run, and the step is skipped when the App is already
        // shutting down. keep holds the object until the last handler has returned.
        window->app_.with_app([&](App& app) { app.window_closed(window->options_.label); });
        for (auto& handler : window->copy(window->closed_handlers_))
            handler();
    });
}

}  // namespace

void add_bridge(WebKitUserContentManager* manager, std::string const& page_api) {
    add_user_script(manager, page_api, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
}

Result<void> load_bridge_extension(WebKitWebContext* context) {
    std::error_code error;
    // The link leads to the program file, so the folder is found whatever the working directory
    // is. For a program at /opt/zelvo/bin/shell, two parents up and then lib gives
    // /opt/zelvo/lib/zelvo-web-extensions.
    auto const program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return fail("window", "cannot find the program's own folder: " + error.message());
    auto const folder = program.parent_path().parent_path() / "lib" / kExtensionFolder;
    if (!std::filesystem::is_regular_file(folder / kExtensionFile, error))
        return fail("window", "the bridge's web extension is missing: " + (folder / kExtensionFile).string());
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
    return {};
}

Result<std::unique_ptr<App>> make_app(AppConfig config, CommandHandler handler, SetupStep setup) {
    // Checked before anything is built: without a display the caller gets an error, whereas
    // gtk_init would end the process.
    if (!gtk_init_check(nullptr, nullptr))
        return fail("no-display", "cannot open a display");
    // The backend reads the configuration that App owns, so it is attached after.
    auto backend = std::make_unique<GtkBackend>();
    // Kept because the App takes ownership in the next statement; the pointer stays good as long
    // as the App holds its backend. attach must come before the first window, since context()
    // reads the configuration through app_.
    auto* raw = backend.get();
    auto app = std::make_unique<App>(std::move(config), std::move(handler), std::move(setup), std::move(backend));
    raw->attach(*app);
    return app;
}

}  // namespace zelvo::webview::gtk
