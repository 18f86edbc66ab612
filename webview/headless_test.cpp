#include <atomic>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "webview/headless/headless_app.h"
#include "webview/page_api.h"

namespace zelvo::webview::headless {
namespace {

constexpr char kPanel[] = "https://panel.zelvo.test";
constexpr char kPanelPage[] = "https://panel.zelvo.test/app/games";

// Lets through the panel origin only, like the real table does for `main`.
std::optional<std::string> panel_only(CallContext const& c) {
    if (c.origin == kPanel && c.window_label == "main")
        return std::nullopt;
    return "Command " + c.command + " not allowed by ACL";
}

struct Fixture {
    std::vector<CallContext> checked;
    std::atomic<int> handled{0};
    HeadlessApp host;

    explicit Fixture(CommandHandler handler = {})
        : host(config(), handler ? std::move(handler) : default_handler(), [](App& app) -> Result<void> {
              for (auto label : {"main", "other"}) {
                  WindowOptions options;
                  options.label = label;
                  options.page = Page::remote(kPanelPage);
                  options.title = label;
                  options.inner_size = Size{1280, 800};
                  if (auto w = app.create_window(options); !w)
                      return fail(std::move(w.error()));
              }
              return {};
          }) {
        EXPECT_TRUE(host.setup());
    }

    AppConfig config() {
        AppConfig c;
        c.product_name = "Zelvo-games";
        c.version = "1.1.0";
        c.identifier = "test.zelvo.games";
        c.access_check = [this](CallContext const& ctx) {
            checked.push_back(ctx);
            return panel_only(ctx);
        };
        return c;
    }

    CommandHandler default_handler() {
        return [this](Invocation& call) {
            ++handled;
            if (call.command == "echo") {
                call.reply.resolve(call.args_json);
                return true;
            }
            if (call.command == "fails") {
                call.reply.reject("fails: it broke");
                return true;
            }
            if (call.command == "throws")
                throw std::runtime_error("secret-token-123");
            if (call.command == "later") {
                call.app.spawn_task([reply = call.reply, window = call.window] {
                    reply.resolve('"' + window->label() + '"');
                });
                return true;
            }
            return false;
        };
    }

    Outcome call(std::string command, std::string args = "{}", std::string label = "main",
                 std::string origin = kPanel) {
        return host.invoke(label, std::move(origin), kPanelPage, std::move(command), std::move(args)).get();
    }
};

TEST(HeadlessBridge, EveryCallPassesTheChecksInOrder) {
    struct { char const* name; char const* origin; char const* label; char const* command;
                       Outcome want; bool handler_runs; } const kCases[] = {
        {"answer", kPanel, "main", "echo", {true, R"({"a":1})"}, true},
        {"error is the bare text", kPanel, "main", "fails", {false, "fails: it broke"}, true},
        {"declined name", kPanel, "main", "tts_Stop", {false, "Command tts_Stop not found"}, true},
        {"throwing handler", kPanel, "main", "throws", {false, "throws: internal error"}, true},
        {"answered from a task", kPanel, "main", "later", {true, "\"main\""}, true},
        {"missing origin", "", "main", "echo", {false, "missing Origin header"}, false},
        {"opaque origin", "null", "main", "echo", {false, "Command echo not allowed by ACL"}, false},
        {"not an origin", "about:blank", "main", "echo", {false, "Origin header is not a valid URL"}, false},
        {"other origin", "https://evil.test", "main", "echo", {false, "Command echo not allowed by ACL"}, false},
        {"other window", kPanel, "other", "echo", {false, "Command echo not allowed by ACL"}, false},
        {"unknown framework key", kPanel, "main", "core:tray|new", {false, "Command core:tray|new not found"}, false},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        EXPECT_EQ(f.call(c.command, R"({"a":1})", c.label, c.origin), c.want);
        EXPECT_EQ(f.handled.load() > 0, c.handler_runs);
    }
}

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(HeadlessBridge, ArgumentsOverTheLimitsAreRefusedBeforeAnyCheck) {
    struct { char const* name; std::string args; Outcome want; } const kCases[] = {
        {"deepest allowed", "{\"a\":" + nested(kMaxArgsDepth - 1) + "}", {true, "{\"a\":" + nested(kMaxArgsDepth - 1) + "}"}},
        {"one level deeper", "{\"a\":" + nested(kMaxArgsDepth) + "}",
         {false, "echo: arguments nests deeper than 128 levels"}},
        {"far deeper", nested(75'000), {false, "echo: arguments nests deeper than 128 levels"}},
        {"larger", "\"" + std::string(kMaxBridgeMessageBytes, 'x') + "\"",
         {false, "echo: arguments is larger than 16777216 bytes"}},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        EXPECT_EQ(f.call("echo", c.args), c.want);
        EXPECT_EQ(f.checked.empty(), !c.want.ok);
        EXPECT_EQ(f.handled.load() > 0, c.want.ok);
    }
}

TEST(HeadlessEvents, PayloadOverTheLimitsReachesNoPage) {
    Fixture f;
    auto& app = f.host.app();
    EXPECT_TRUE(f.call("core:event|listen", R"({"event":"e","handler":1})").ok);
    EXPECT_FALSE(app.emit("e", nested(kMaxArgsDepth + 1)));
    EXPECT_FALSE(app.emit_to("main", "e", "\"" + std::string(kMaxBridgeMessageBytes, 'x') + "\""));
    EXPECT_TRUE(app.emit("e", nested(kMaxArgsDepth)));
    EXPECT_EQ(f.host.window("main")->events().size(), 1u);
    EXPECT_EQ(f.host.emitted().size(), 1u);
}

TEST(HeadlessBridge, AccessCheckSeesTheCaller) {
    Fixture f;
    f.host.invoke("main", kPanel, "https://panel.zelvo.test/app/games?x=1", "core:app|name", "{}").get();
    ASSERT_EQ(f.checked.size(), 1u);
    auto const& c = f.checked[0];
    EXPECT_EQ(c.command, "core:app|name");
    EXPECT_EQ(c.window_label, "main");
    EXPECT_EQ(c.webview_label, "main");
    EXPECT_EQ(c.origin, kPanel);
    EXPECT_EQ(c.address, "https://panel.zelvo.test/app/games?x=1");
}

TEST(HeadlessBridge, FrameworkCommands) {
    Fixture f;
    ASSERT_TRUE(f.host.app().window("main")->set_always_on_top(true));
    struct { char const* key; char const* args; Outcome want; } const kCases[] = {
        {"core:app|name", "{}", {true, "\"Zelvo-games\""}},
        {"core:app|version", "{}", {true, "\"1.1.0\""}},
        {"core:app|identifier", "{}", {true, "\"test.zelvo.games\""}},
        {"core:window|is_always_on_top", "{}", {true, "true"}},
        {"core:window|is_maximized", "{}", {true, "false"}},
        {"core:window|title", "{}", {true, "\"main\""}},
        {"core:window|inner_size", "{}", {true, R"({"height":800.0,"width":1280.0})"}},
        {"core:window|set_title", "{}", {false, "Command core:window|set_title not found"}},
        {"core:event|listen", R"({"event":"x"})",
         {false, "invalid args `handler` for command `core:event|listen`: "
                 "command core:event|listen missing required key handler"}},
        {"core:event|listen", R"({"event":"a b","handler":1})",
         {false, "invalid args `event` for command `core:event|listen`: invalid event name"}},
        {"core:event|emit_to", R"({"target":"nobody","event":"x"})", {false, "no window labelled `nobody`"}},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(f.call(c.key, c.args), c.want);
    }
}

TEST(HeadlessEvents, ReachOnlyListeningWindowsAndOnlyTheNamedOne) {
    Fixture f;
    auto& app = f.host.app();
    // Only `main` passes the access check, so only it can listen.
    EXPECT_TRUE(f.call("core:event|listen", R"({"event":"zelvo-game-progress","handler":4})").ok);
    EXPECT_FALSE(f.call("core:event|listen", R"({"event":"zelvo-game-progress","handler":4})", "other").ok);

    EXPECT_TRUE(app.emit("zelvo-game-progress", R"({"p":1})"));
    EXPECT_TRUE(app.emit_to("other", "zelvo-game-progress", R"({"p":2})"));
    EXPECT_TRUE(app.emit_to("main", "zelvo-game-progress", R"({"p":3})"));
    EXPECT_TRUE(app.emit("unheard", "null"));

    using Pair = std::pair<std::string, std::string>;
    EXPECT_THAT(f.host.window("main")->events(),
                testing::ElementsAre(Pair{"zelvo-game-progress", R"({"p":1})"},
                                     Pair{"zelvo-game-progress", R"({"p":3})"}));
    EXPECT_TRUE(f.host.window("other")->events().empty());
    EXPECT_EQ(f.host.emitted().size(), 4u);

    // A new document starts with no listeners.
    ASSERT_TRUE(f.host.window("main")->navigate("https://evil.test/"));
    EXPECT_TRUE(app.emit("zelvo-game-progress", R"({"p":4})"));
    EXPECT_EQ(f.host.window("main")->events().size(), 2u);
}

TEST(HeadlessEvents, UnlistenStopsDelivery) {
    Fixture f;
    f.call("core:event|listen", R"({"event":"e","handler":1})");
    EXPECT_EQ(f.call("core:event|unlisten", R"({"event":"e","eventId":1})"), (Outcome{true, "null"}));
    EXPECT_TRUE(f.host.app().emit("e", "1"));
    EXPECT_TRUE(f.host.window("main")->events().empty());
}

// Two documents of one window, say the panel and a frame of it: each
// hears what it listened for, and only its own listeners are its to drop.
TEST(HeadlessEvents, ListenersBelongToTheirDocument) {
    Fixture f;
    auto& app = f.host.app();
    auto from = [&](DocumentId document, char const* key, char const* args) {
        return f.host.invoke("main", kPanel, kPanelPage, key, args, document).get();
    };
    EXPECT_TRUE(from(1, "core:event|listen", R"({"event":"pty-data","handler":1})").ok);
    EXPECT_TRUE(from(2, "core:event|listen", R"({"event":"pty-exit","handler":1})").ok);
    // Document 2 takes back "its" id 1 of pty-data: it has none, so nothing changes.
    EXPECT_TRUE(from(2, "core:event|unlisten", R"({"event":"pty-data","eventId":1})").ok);

    int delivered = 0;
    EXPECT_TRUE(app.emit("pty-data", "1", [&] { ++delivered; }));
    EXPECT_TRUE(app.emit_to("main", "pty-exit", "2", [&] { ++delivered; }));
    EXPECT_TRUE(app.emit("unheard", "3", [&] { ++delivered; }));
    EXPECT_THAT(f.host.window("main")->delivered(),
                testing::ElementsAre(Delivered{1, "pty-data", "1"}, Delivered{2, "pty-exit", "2"}));
    EXPECT_EQ(delivered, 3);

    // A document that is gone takes its listeners with it, and only its own.
    app.documents_gone("main", {1});
    EXPECT_TRUE(app.emit("pty-data", "4"));
    EXPECT_TRUE(app.emit("pty-exit", "5"));
    EXPECT_THAT(f.host.window("main")->delivered(),
                testing::ElementsAre(Delivered{1, "pty-data", "1"}, Delivered{2, "pty-exit", "2"},
                                     Delivered{2, "pty-exit", "5"}));
}

TEST(HeadlessApp, WindowsByLabel) {
    Fixture f;
    auto& app = f.host.app();
    WindowOptions options;
    options.label = "main";
    EXPECT_EQ(app.create_window(options).error().code, "label-taken");
    options.label = "bad label";
    EXPECT_EQ(app.create_window(options).error().code, "bad-label");

    auto main = app.window("main");
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->close());
    EXPECT_EQ(app.window("main"), nullptr);
    EXPECT_FALSE(main->show());  // a closed window refuses work
    options.label = "main";
    EXPECT_TRUE(app.create_window(options));  // the label is free again
}

TEST(HeadlessApp, TaskReachesTheMainThread) {
    Fixture f;
    auto& app = f.host.app();
    std::promise<Result<bool>> seen;
    app.tasks().spawn([&] { seen.set_value(app.call_on_main([&] { return app.on_main_thread(); })); });
    auto result = seen.get_future().get();
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_FALSE(app.on_main_thread());
}

TEST(HeadlessApp, RunAnswersExitCodeAndSetupFailure) {
    {
        HeadlessApp host({}, {}, [](App& app) -> Result<void> {
            app.exit(3);
            return {};
        });
        EXPECT_EQ(host.app().run(), 3);
    }
    {
        HeadlessApp host({}, {}, [](App&) -> Result<void> { return fail("window", "no display"); });
        testing::internal::CaptureStderr();
        EXPECT_EQ(host.app().run(), 101);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to setup app: no display\n");
    }
}

}  // namespace
}  // namespace zelvo::webview::headless
