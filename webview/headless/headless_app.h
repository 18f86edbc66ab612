// An App without a display, for unit tests of command code and the dispatcher.
// Windows are records of their state; eval, navigation and events are recorded.
// A private thread plays the main thread.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "webview/app.h"

namespace zelvo::webview::headless {

struct Emitted {
    std::string target;  // empty: to every listener
    std::string event;
    std::string payload_json;

    bool operator==(Emitted const&) const = default;
};

// An event as a window handed it to one of its documents.
struct Delivered {
    DocumentId document = 0;
    std::string event;
    std::string payload_json;

    bool operator==(Delivered const&) const = default;
};

// The recorded side of a headless window.
class HeadlessWindow : public Window {
public:
    virtual std::vector<std::string> evaluated() const = 0;
    virtual std::vector<std::string> navigations() const = 0;  // navigate and load_html bases, in order
    virtual std::string last_html() const = 0;
    virtual std::vector<std::pair<std::string, std::string>> events() const = 0;  // delivered (event, payload)
    virtual std::vector<Delivered> delivered() const = 0;  // the same, once per listening document
    virtual WindowOptions const& options() const = 0;
    virtual int browsing_data_clears() const = 0;
    // Plays a failed navigation; answers whether a handler took it.
    virtual bool fail_navigation(NavigationFailure failure) = 0;
    virtual void finish_load(std::string address) = 0;
};

class HeadlessApp {
public:
    HeadlessApp(AppConfig config, CommandHandler handler, SetupStep setup = {});
    ~HeadlessApp();

    App& app() { return *app_; }
    // Runs the setup step on the main thread (once).
    Result<void> setup();
    // The whole bridge path from a page in window `label`, on the main thread.
    std::future<Outcome> invoke(std::string const& label, std::string origin, std::string address,
                                std::string command, std::string args_json = "{}", DocumentId document = 1);
    std::shared_ptr<HeadlessWindow> window(std::string const& label) const;
    std::vector<Emitted> emitted() const;
    // Waits until every queued main-thread work has run.
    void settle();

    struct Shared;  // the private main thread's queue

private:
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<App> app_;
    std::thread loop_;
};

}  // namespace zelvo::webview::headless
