#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "webview/app.h"
#include "webview/headless/headless_app.h"

namespace zelvo::webview {
namespace {

using namespace std::chrono_literals;
using headless::HeadlessApp;

struct Marker {
    int value = 7;
};

// A headless app with the given windows open and one registered state.
std::unique_ptr<HeadlessApp> open_app(std::vector<std::string> labels) {
    AppConfig config;
    config.identifier = "test.zelvo.lifecycle";
    config.access_check = [](CallContext const&) { return std::nullopt; };
    auto app = std::make_unique<HeadlessApp>(std::move(config), CommandHandler{}, [labels](App& a) -> Result<void> {
        a.manage<Marker>();
        for (auto const& label : labels) {
            WindowOptions options;
            options.label = label;
            options.page = Page::remote("https://panel.zelvo.test/");
            if (auto w = a.create_window(options); !w)
                return fail(std::move(w.error()));
        }
        return {};
    });
    EXPECT_TRUE(app->setup());
    return app;
}

TEST(AppHandle, EveryUseAfterTheAppIsGoneIsQuiet) {
    auto host = open_app({"main"});
    AppHandle handle = host->app().handle();
    ASSERT_TRUE(handle.alive());
    ASSERT_TRUE(handle.window("main"));
    ASSERT_TRUE(handle.state<Marker>("test"));
    host.reset();

    EXPECT_FALSE(handle.alive());
    EXPECT_TRUE(handle.stop_token().stop_requested());
    EXPECT_EQ(handle.window("main"), nullptr);
    EXPECT_EQ(handle.state<Marker>("test").error().code, "stopped");
    EXPECT_EQ(handle.emit_to("main", "e", "1").error().code, "stopped");
    EXPECT_FALSE(handle.spawn_task([] { ADD_FAILURE() << "a task ran after shutdown"; }));
    EXPECT_FALSE(handle.spawn_blocking([] { ADD_FAILURE() << "a job ran after shutdown"; }));
    auto answer = handle.call_on_main([](App&) { return 1; });
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, "stopped");
    EXPECT_FALSE(handle.create_window(WindowOptions{.label = "late"}));
    EXPECT_FALSE(handle.emit("e", "1"));
    handle.exit(3);
    EXPECT_FALSE(AppHandle().alive());
}

TEST(AppHandle, ShutdownDoesNotWaitForAStuckTaskWhichEndsQuietlyLater) {
    auto host = open_app({"main"});
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<bool> task_saw_app;
    auto after = task_saw_app.get_future();
    AppHandle handle = host->app().handle();
    ASSERT_TRUE(handle.spawn_task([handle, released, &task_saw_app] {
        released.wait();  // a child program or a silent server
        (void)handle.emit("late", "null");  // sent or "stopped": only the window is asked about
        task_saw_app.set_value(handle.window("main") != nullptr);
    }));
    host.reset();  // returns with the task still waiting
    release.set_value();
    ASSERT_EQ(after.wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(after.get());
}

// An install worker stops when asked and then still writes its record: the
// shell waits for that (bounded) before exit-time clean-up runs under it.
TEST(AppHandle, ShutdownWaitsForAnOwnThreadThatStopsWhenAsked) {
    auto host = open_app({"main"});
    AppHandle handle = host->app().handle();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(handle.spawn_thread([stop = handle.stop_token(), ended] {
        while (!stop.stop_requested())
            std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(100ms);  // the last record written
        ended->store(true);
    }));
    host.reset();
    EXPECT_TRUE(ended->load()) << "the shell ended before its thread";
    EXPECT_FALSE(handle.spawn_thread([] { ADD_FAILURE() << "a thread started after shutdown"; }));
}

TEST(AppHandle, ShutdownLetsGoOfAnOwnThreadThatDoesNotStop) {
    auto host = open_app({"main"});
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<void> done;
    auto finished = done.get_future();
    ASSERT_TRUE(host->app().handle().spawn_thread([released, &done] {
        released.wait();  // a child program that ignores the stop
        done.set_value();
    }));
    host.reset();  // returns after the bound, the thread still waiting
    release.set_value();
    EXPECT_EQ(finished.wait_for(30s), std::future_status::ready);
}

TEST(AppHandle, AThreadThatOutlivesTheAppFindsItsWindowClosed) {
    auto host = open_app({"main"});
    auto window = host->app().window("main");
    host.reset();
    EXPECT_TRUE(window->is_closed());
    EXPECT_FALSE(window->eval("1"));
}

TEST(AppLifetime, TheLastWindowClosedEndsTheLoopWithItsCode) {
    struct Case {
        char const* name;
        std::vector<std::string> open, close;
        std::optional<int> asked_before;
        std::optional<int> want;
    } const cases[] = {
        {"the only window", {"main"}, {"main"}, std::nullopt, 0},
        {"one of two", {"main", "child"}, {"child"}, std::nullopt, std::nullopt},
        {"both, main first", {"main", "child"}, {"main", "child"}, std::nullopt, 0},
        {"an exit code asked for first stays", {"main"}, {"main"}, 3, 3},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto host = open_app(c.open);
        if (c.asked_before)
            host->app().exit(*c.asked_before);
        for (auto const& label : c.close)
            ASSERT_TRUE(host->app().window(label)->close());
        host->settle();
        EXPECT_EQ(host->app().exit_requested(), c.want);
    }
}

}  // namespace
}  // namespace zelvo::webview
