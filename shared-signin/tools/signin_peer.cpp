// A small program on the shared sign-in library for the two-process tests:
// each run is one app of the platform acting on the shared state.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/build_settings.h"
#include "shared-signin/src/folder.h"
#include "shared-signin/shared_signin.h"

using namespace zelvo::signin;

namespace {

// Prints what the sign-in does to "its window", one line each, so that the
// other side of the test can follow it.
class PrintingWindow final : public SigninWindow {
public:
    bool is_main_panel_window() const override { return true; }
    std::optional<std::string> current_url() const override {
        std::scoped_lock lock(mutex_);
        if (gone_)
            return std::nullopt;
        return url_;
    }
    void clear_browsing_data() override { say("window: cleared"); }
    bool navigate(std::string const& address) override {
        say("window: navigate " + address);
        std::scoped_lock lock(mutex_);
        url_ = address;
        // One sign-out is all a test waits for; then the window closes.
        gone_ = true;
        return true;
    }
    void close_gate() override { say("window: gate closed"); }

private:
    static void say(std::string const& line) { std::cout << line << std::endl; }
    mutable std::mutex mutex_;
    std::string url_ = std::string(zelvo::build::panel_start_address());
    bool gone_ = false;
};

int usage() {
    std::cerr << "usage: signin_peer store USER TOKEN | state | signout | hold MS | watch MS | mint ACCESS | start\n";
    return 64;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usage();
    std::string const& verb = args[0];

    if (verb == "store" && args.size() == 3) {
        auto record = shared_record_new(args[1], args[2]);
        if (!record)
            return std::cerr << "invalid record\n", 1;
        auto ctx = make_shared_signin();
        auto ok = store_shared_record(*ctx.store, ctx.vault, shared_record_to_json(*record));
        if (!ok)
            return std::cerr << "store failed: " << ok.error().message << "\n", 1;
        std::cout << "stored" << std::endl;
        return 0;
    }
    if (verb == "state" || verb == "signout") {
        std::vector<std::string> sw{"signin_peer", verb == "state" ? "--zelvo-signin-state" : "--zelvo-signout"};
        return *run_signin_switches(sw);
    }
    if (verb == "hold" && args.size() == 2) {
        auto lock = lock_device(shared_signin_dir(), std::chrono::seconds(3));
        if (!lock)
            return std::cerr << "not held: " << lock.error().code << "\n", 1;
        std::cout << "held" << std::endl;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(args[1])));
        lock->release();
        std::cout << "released" << std::endl;
        return 0;
    }
    if (verb == "watch" && args.size() == 2) {
        std::string const start = std::string(zelvo::build::panel_start_address());
        std::cout << "window: open " << shared_signin_start(start) << std::endl;
        auto window = std::make_shared<PrintingWindow>();
        std::thread watcher(shared_signin_watch, window, start, signin_watch_period);
        watcher.detach();
        std::cout << "watching" << std::endl;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stol(args[1]));
        while (std::chrono::steady_clock::now() < deadline && window->current_url())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        bool signed_out = !window->current_url();
        std::cout << (signed_out ? "signed out" : "still signed in") << std::endl;
        std::_Exit(signed_out ? 0 : 3);  // the watcher thread may still sleep
    }
    if (verb == "mint" && args.size() == 2) {
        auto result = signin_mint_job(make_shared_signin(), args[1]);
        std::cout << (result ? "true" : result.error().code) << std::endl;
        return result ? 0 : 1;
    }
    if (verb == "start" && args.size() == 1) {
        std::cout << shared_signin_start(std::string(zelvo::build::panel_start_address())) << std::endl;
        return 0;
    }
    return usage();
}
