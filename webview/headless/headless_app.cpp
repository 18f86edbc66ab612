#include "webview/headless/headless_app.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace zelvo::webview::headless {

// The queue that the private main thread serves.
struct HeadlessApp::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> queue;
    bool busy = false;
    bool stop = false;
    bool quit = false;
    std::thread::id main_id;
    std::vector<Emitted> emitted;

    void post(std::function<void()> work) {
        {
            std::scoped_lock lock(mutex);
            queue.push_back(std::move(work));
        }
        wake.notify_all();
    }

    void serve() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || !queue.empty(); });
            if (queue.empty())
                return;
            auto work = std::move(queue.front());
            queue.pop_front();
            busy = true;
            lock.unlock();
            try {
                work();
            } catch (...) {
                // Same rule as the GTK loop: nothing escapes a main-thread callback.
            }
            lock.lock();
            busy = false;
            if (queue.empty())
                idle.notify_all();
        }
    }

    // On the main thread: runs what is queued now (the App's last drain).
    void run_pending() {
        std::unique_lock lock(mutex);
        while (!queue.empty()) {
            auto work = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            try {
                work();
            } catch (...) {
            }
            work = nullptr;
            lock.lock();
        }
    }

    void wait_idle() {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return queue.empty() && !busy; });
    }
};

namespace {

class RecordedWindow final : public HeadlessWindow {
public:
    RecordedWindow(App& app, WindowOptions options) : app_(app.handle()), options_(std::move(options)) {
        title_ = options_.title;
        size_ = options_.inner_size.value_or(Size{800, 600});
        visible_ = options_.visible;
        maximized_ = options_.maximized;
        decorated_ = options_.decorations;
        on_top_ = options_.always_on_top;
        focused_ = options_.focused && options_.visible;
        url_ = options_.page.address();
    }

    std::string const& label() const override { return options_.label; }

    Result<void> show() override { return set([&] { visible_ = true; minimized_ = false; }); }
    Result<void> hide() override { return set([&] { visible_ = false; focused_ = false; }); }
    Result<void> focus() override {
        std::vector<std::function<void()>> handlers;
        {
            std::scoped_lock lock(mutex_);
            if (closed_)
                return closed_error();
            bool gained = !focused_;
            focused_ = true;
            if (gained)
                handlers = focus_handlers_;
        }
        for (auto& h : handlers)
            h();
        return {};
    }
    Result<void> close() override {
        std::vector<std::function<void()>> handlers;
        {
            std::scoped_lock lock(mutex_);
            if (closed_)
                return {};
            closed_ = true;
            visible_ = false;
            handlers = closed_handlers_;
        }
        app_.with_app([&](App& app) { app.window_closed(options_.label); });
        for (auto& h : handlers)
            h();
        return {};
    }
    Result<void> center() override { return set([] {}); }
    Result<void> maximize() override { return set([&] { maximized_ = true; minimized_ = false; }); }
    Result<void> unmaximize() override { return set([&] { maximized_ = false; }); }
    Result<void> minimize() override { return set([&] { minimized_ = true; focused_ = false; }); }
    Result<void> set_fullscreen(bool on) override { return set([&] { fullscreen_ = on; }); }
    Result<void> set_always_on_top(bool on) override { return set([&] { on_top_ = on; }); }
    Result<void> set_decorations(bool on) override { return set([&] { decorated_ = on; }); }
    Result<void> set_inner_size(Size size) override {
        if (!(size.width > 0) || !(size.height > 0))
            return fail("window", "inner size must be positive");
        return set([&] { size_ = size; });
    }
    Result<void> set_title(std::string title) override { return set([&] { title_ = std::move(title); }); }

    bool is_maximized() const override { return get(maximized_); }
    bool is_minimized() const override { return get(minimized_); }
    bool is_fullscreen() const override { return get(fullscreen_); }
    bool is_visible() const override { return get(visible_); }
    bool is_focused() const override { return get(focused_); }
    bool is_decorated() const override { return get(decorated_); }
    bool is_always_on_top() const override { return get(on_top_); }
    bool is_closed() const override { return get(closed_); }
    Size inner_size() const override { return get(size_); }
    std::string title() const override { return get(title_); }

    Result<void> eval(std::string script) override {
        return set([&] { evaluated_.push_back(std::move(script)); });
    }
    std::string url() const override { return get(url_); }
    Result<void> navigate(std::string address) override {
        auto done = set([&] {
            url_ = address;
            navigations_.push_back(address);
        });
        if (done)
            app_.with_app([&](App& app) { app.document_changed(options_.label); });
        return done;
    }
    Result<void> load_html(std::string html, std::string base_address) override {
        auto done = set([&] {
            url_ = base_address;
            navigations_.push_back(std::move(base_address));
            html_ = std::move(html);
        });
        if (done)
            app_.with_app([&](App& app) { app.document_changed(options_.label); });
        return done;
    }
    void clear_browsing_data(std::function<void(Result<void>)> done) override {
        {
            std::scoped_lock lock(mutex_);
            ++clears_;
        }
        if (done)
            done({});
    }

    void on_navigation_failed(std::function<bool(NavigationFailure const&)> handler) override {
        std::scoped_lock lock(mutex_);
        failed_handlers_.push_back(std::move(handler));
    }
    void on_load_finished(std::function<void(std::string const&)> handler) override {
        std::scoped_lock lock(mutex_);
        load_handlers_.push_back(std::move(handler));
    }
    void on_focus_gained(std::function<void()> handler) override {
        std::scoped_lock lock(mutex_);
        focus_handlers_.push_back(std::move(handler));
    }
    void on_closed(std::function<void()> handler) override {
        std::scoped_lock lock(mutex_);
        closed_handlers_.push_back(std::move(handler));
    }

    void deliver_event(std::vector<DocumentId> const& documents, std::string const& event,
                       std::string const& payload_json, EventTaken taken) override {
        {
            std::scoped_lock lock(mutex_);
            if (!closed_) {
                events_.emplace_back(event, payload_json);
                for (auto document : documents)
                    delivered_.push_back(Delivered{document, event, payload_json});
            }
        }
        if (taken)
            taken({});
    }

    std::vector<std::string> evaluated() const override { return get(evaluated_); }
    std::vector<std::string> navigations() const override { return get(navigations_); }
    std::string last_html() const override { return get(html_); }
    std::vector<std::pair<std::string, std::string>> events() const override { return get(events_); }
    std::vector<Delivered> delivered() const override { return get(delivered_); }
    WindowOptions const& options() const override { return options_; }
    int browsing_data_clears() const override { return get(clears_); }

    bool fail_navigation(NavigationFailure failure) override {
        auto handlers = get(failed_handlers_);
        bool taken = false;
        for (auto& h : handlers)
            taken = h(failure) || taken;
        return taken;
    }
    void finish_load(std::string address) override {
        auto handlers = get(load_handlers_);
        for (auto& h : handlers)
            h(address);
    }

private:
    static Result<void> closed_error() { return fail("window-closed", "the window is closed"); }

    template <class F>
    Result<void> set(F&& change) {
        std::scoped_lock lock(mutex_);
        if (closed_)
            return closed_error();
        change();
        return {};
    }
    template <class T>
    T get(T const& field) const {
        std::scoped_lock lock(mutex_);
        return field;
    }

    AppHandle const app_;
    WindowOptions const options_;
    mutable std::mutex mutex_;
    std::string title_, url_, html_;
    Size size_;
    bool visible_ = true, maximized_ = false, minimized_ = false, fullscreen_ = false, focused_ = false,
         decorated_ = true, on_top_ = false, closed_ = false;
    int clears_ = 0;
    std::vector<std::string> evaluated_, navigations_;
    std::vector<std::pair<std::string, std::string>> events_;
    std::vector<Delivered> delivered_;
    std::vector<std::function<bool(NavigationFailure const&)>> failed_handlers_;
    std::vector<std::function<void(std::string const&)>> load_handlers_;
    std::vector<std::function<void()>> focus_handlers_, closed_handlers_;
};

class HeadlessBackend final : public Backend {
public:
    explicit HeadlessBackend(std::shared_ptr<HeadlessApp::Shared> shared) : shared_(std::move(shared)) {}

    Result<std::shared_ptr<Window>> create_window(App& app, WindowOptions const& options) override {
        return std::make_shared<RecordedWindow>(app, options);
    }
    void run_loop(std::function<void()> started) override {
        post(std::move(started));
        std::unique_lock lock(shared_->mutex);
        shared_->wake.wait(lock, [this] { return shared_->quit; });
    }
    void quit() override {
        {
            std::scoped_lock lock(shared_->mutex);
            shared_->quit = true;
        }
        shared_->wake.notify_all();
    }
    void post(std::function<void()> work) override { shared_->post(std::move(work)); }
    void drain() override {
        if (std::this_thread::get_id() != shared_->main_id)
            shared_->wait_idle();
        else
            shared_->run_pending();
    }
    std::thread::id main_thread() const override { return shared_->main_id; }
    void emitted(std::string_view target, std::string const& event, std::string const& payload_json) override {
        std::scoped_lock lock(shared_->mutex);
        shared_->emitted.push_back(Emitted{std::string(target), event, payload_json});
    }

private:
    std::shared_ptr<HeadlessApp::Shared> shared_;
};

}  // namespace

HeadlessApp::HeadlessApp(AppConfig config, CommandHandler handler, SetupStep setup)
    : shared_(std::make_shared<Shared>()) {
    loop_ = std::thread([shared = shared_] { shared->serve(); });
    shared_->main_id = loop_.get_id();
    app_ = std::make_unique<App>(std::move(config), std::move(handler), std::move(setup),
                                 std::make_unique<HeadlessBackend>(shared_));
}

HeadlessApp::~HeadlessApp() {
    // As with GTK, the App ends on the main thread, where its windows live.
    std::promise<void> gone;
    shared_->post([this, &gone] {
        app_.reset();
        gone.set_value();
    });
    gone.get_future().wait();
    {
        std::scoped_lock lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->wake.notify_all();
    loop_.join();
}

Result<void> HeadlessApp::setup() {
    auto done = app_->call_on_main([this] { return app_->run_setup(); });
    if (!done)
        return fail(std::move(done.error()));
    return *done;
}

std::future<Outcome> HeadlessApp::invoke(std::string const& label, std::string origin, std::string address,
                                         std::string command, std::string args_json, DocumentId document) {
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    Reply reply(command, [promise](Outcome outcome) { promise->set_value(std::move(outcome)); });
    CallContext caller{std::move(command), label, label, std::move(origin), std::move(address), document};
    bool queued = app_->run_on_main([this, caller = std::move(caller), args = std::move(args_json), reply]() mutable {
        app_->handle_call(std::move(caller), std::move(args), std::move(reply));
    });
    if (!queued)
        reply.reject("the event loop has ended");
    return future;
}

std::shared_ptr<HeadlessWindow> HeadlessApp::window(std::string const& label) const {
    return std::dynamic_pointer_cast<HeadlessWindow>(app_->window(label));
}

std::vector<Emitted> HeadlessApp::emitted() const {
    std::scoped_lock lock(shared_->mutex);
    return shared_->emitted;
}

void HeadlessApp::settle() { shared_->wait_idle(); }

}  // namespace zelvo::webview::headless
