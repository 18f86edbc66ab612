#include "src/shell/window_commands.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/url.h"
#include "src/shell/dispatcher.h"
#include "src/shell/panel_address.h"
#include "src/shell/test_shell.h"
#include "tests/kit/kit.h"
#include "web/page_scripts.h"

namespace zelvo::shell {
namespace {

using webview::Outcome;
using webview::Size;

using testing::err;
using testing::kPanelOrigin;
using testing::kPanelPage;
using testing::ok_null;

struct Shell {
    webview::headless::HeadlessApp host{testing::open_config(), dispatch_command};

    Shell() { EXPECT_TRUE(host.setup()); }

    std::shared_ptr<webview::headless::HeadlessWindow> open(std::string label, bool maximized = false) {
        webview::WindowOptions options;
        options.label = label;
        options.page = webview::Page::remote(kPanelPage);
        options.maximized = maximized;
        EXPECT_TRUE(host.app().create_window(options));
        return host.window(label);
    }

    Outcome call(std::string const& label, std::string command, std::string args = "{}") {
        return host.invoke(label, kPanelOrigin, kPanelPage, std::move(command), std::move(args)).get();
    }
};

TEST(WindowSizes, DefaultsAndClampsPerCommand) {
    struct Case {
        char const* name;
        std::optional<double> width, height;
        Size control, opened;
    } cases[] = {
        {"defaults", {}, {}, {1280, 800}, {1280, 800}},
        {"small", 100, 100, {320, 240}, {480, 360}},
        {"between the two floors", 400, 300, {400, 300}, {480, 360}},
        {"huge", 100000, 100000, {7680, 4320}, {7680, 4320}},
        {"negative", -5, -1, {320, 240}, {480, 360}},
        {"fractional kept", 1000.5, 700.25, {1000.5, 700.25}, {1000.5, 700.25}},
        {"one given", 200, {}, {320, 800}, {480, 800}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(control_size(c.width, c.height), c.control);
        EXPECT_EQ(new_window_size(c.width, c.height), c.opened);
    }
}

TEST(WindowOps, SpellingIsExact) {
    struct Case {
        char const* op;
        std::optional<WindowOp> want;
    } cases[] = {
        {"size", WindowOp::Size},         {"close", WindowOp::Close},          {"front", WindowOp::Front},
        {"ontop", WindowOp::OnTop},       {"notontop", WindowOp::NotOnTop},    {"framed", WindowOp::Framed},
        {"frameless", WindowOp::Frameless}, {"maximize", WindowOp::Maximize}, {"minimize", WindowOp::Minimize},
        {"fullscreen", WindowOp::Fullscreen}, {"Size", std::nullopt},          {" size", std::nullopt},
        {"size ", std::nullopt},          {"restore", std::nullopt},           {"unmaximize", std::nullopt},
        {"", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.op);
        EXPECT_EQ(parse_window_op(c.op), c.want);
    }
}

TEST(WindowLabel, KeepsSafeCharactersUpToFortyEight) {
    struct Case {
        char const* name;
        std::optional<std::string> label;
        std::string want;
    } cases[] = {
        {"absent", std::nullopt, "zelvo-game"},
        {"empty", "", "zelvo-game"},
        {"only others", " !./:\u00e9", "zelvo-game"},
        {"spaces and punctuation dropped", "my game: 2/b_c-d", "mygame2b_c-d"},
        {"non-ascii letters dropped", "\u0632\u0644a\u00e9b", "ab"},
        {"sixty letters", std::string(60, 'x'), std::string(48, 'x')},
        {"count only kept ones", std::string(10, '.') + std::string(50, 'y'), std::string(48, 'y')},
        {"main stays main", "main", "main"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(window_label(c.label), c.want);
    }
}

TEST(WindowCtl, EachOpChangesTheCallingWindow) {
    Shell shell;
    using Check = std::function<bool(webview::Window&)>;
    struct Case {
        char const* op;
        Check before;  // puts the window into the state the op must change
        Check after;
    } cases[] = {
        {"ontop", [](auto& w) { return w.set_always_on_top(false).has_value(); },
         [](auto& w) { return w.is_always_on_top(); }},
        {"notontop", [](auto& w) { return w.set_always_on_top(true).has_value(); },
         [](auto& w) { return !w.is_always_on_top(); }},
        {"frameless", [](auto& w) { return w.set_decorations(true).has_value(); },
         [](auto& w) { return !w.is_decorated(); }},
        {"framed", [](auto& w) { return w.set_decorations(false).has_value(); },
         [](auto& w) { return w.is_decorated(); }},
        {"maximize", [](auto& w) { return w.unmaximize().has_value(); }, [](auto& w) { return w.is_maximized(); }},
        {"minimize", [](auto&) { return true; }, [](auto& w) { return w.is_minimized(); }},
        {"fullscreen", [](auto&) { return true; }, [](auto& w) { return w.is_fullscreen(); }},
        {"front", [](auto& w) { return w.hide().has_value(); },
         [](auto& w) { return w.is_visible() && w.is_focused(); }},
        {"close", [](auto&) { return true; }, [](auto& w) { return w.is_closed(); }},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.op);
        auto label = "w" + std::to_string(n++);
        auto window = shell.open(label);
        ASSERT_TRUE(c.before(*window));
        EXPECT_EQ(shell.call(label, "zelvo_window_ctl", std::string(R"({"op":")") + c.op + "\"}"), ok_null());
        EXPECT_TRUE(c.after(*window));
    }
    EXPECT_EQ(shell.host.app().window("w8"), nullptr);  // closed windows leave the table
}

TEST(WindowCtl, SizeLeavesFullscreenAndMaximizedAndClamps) {
    Shell shell;
    struct Case {
        char const* name;
        std::string args;
        Size want;
    } cases[] = {
        {"no numbers", R"({"op":"size"})", {1280, 800}},
        {"nulls", R"({"op":"size","width":null,"height":null})", {1280, 800}},
        {"clamped", R"({"op":"size","width":100,"height":100000})", {320, 4320}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = shell.open("sized", true);
        ASSERT_TRUE(window->set_fullscreen(true));
        EXPECT_EQ(shell.call("sized", "zelvo_window_ctl", c.args), ok_null());
        EXPECT_FALSE(window->is_fullscreen());
        EXPECT_FALSE(window->is_maximized());
        EXPECT_EQ(window->inner_size(), c.want);
        ASSERT_TRUE(window->close());
    }
}

TEST(WindowCtl, RefusalsAndArgumentErrors) {
    Shell shell;
    shell.open("w");
    struct Case {
        char const* name;
        std::string args;
        std::string want_prefix;  // the whole text unless the reader's reason follows
    } cases[] = {
        {"other case", R"({"op":"FRONT"})", "zelvo_window_ctl: unknown op"},
        {"padded", R"({"op":" front"})", "zelvo_window_ctl: unknown op"},
        {"missing op", R"({})",
         "invalid args `op` for command `zelvo_window_ctl`: command zelvo_window_ctl missing required key op"},
        // Arguments are all read before the op is looked at.
        {"bad width before unknown op", R"({"op":"nope","width":"wide"})",
         "invalid args `width` for command `zelvo_window_ctl`: invalid type: string"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = shell.call("w", "zelvo_window_ctl", c.args);
        EXPECT_FALSE(got.ok);
        EXPECT_TRUE(got.text.starts_with(c.want_prefix)) << got.text;
    }
    EXPECT_TRUE(shell.host.window("w")->is_visible());
}

// A window whose manager reports state changes a few polls after the request,
// as a real one does; it notes whether a size was set while still maximized.
class LateWindow final : public webview::Window {
public:
    std::string const& label() const override { return label_; }
    Result<void> show() override { return {}; }
    Result<void> hide() override { return {}; }
    Result<void> focus() override { return {}; }
    Result<void> close() override { return {}; }
    Result<void> center() override {
        centred_at_size = size_;
        return {};
    }
    Result<void> maximize() override { return {}; }
    Result<void> unmaximize() override {
        maximized_polls = 5;
        return {};
    }
    Result<void> minimize() override { return {}; }
    Result<void> set_fullscreen(bool on) override {
        if (!on)
            fullscreen_polls = 5;
        return {};
    }
    Result<void> set_always_on_top(bool) override { return {}; }
    Result<void> set_decorations(bool) override { return {}; }
    Result<void> set_inner_size(Size size) override {
        sized_while_maximized = maximized_polls > 0;
        sized_while_fullscreen = fullscreen_polls > 0;
        pending_size_ = size;
        size_polls = 5;
        return {};
    }
    Result<void> set_title(std::string) override { return {}; }
    bool is_maximized() const override { return maximized_polls-- > 0; }
    bool is_minimized() const override { return false; }
    bool is_fullscreen() const override { return fullscreen_polls-- > 0; }
    bool is_visible() const override { return true; }
    bool is_focused() const override { return true; }
    bool is_decorated() const override { return true; }
    bool is_always_on_top() const override { return false; }
    bool is_closed() const override { return false; }
    Size inner_size() const override {
        if (size_polls-- <= 0)
            size_ = pending_size_;
        return size_;
    }
    std::string title() const override { return {}; }
    Result<void> eval(std::string) override { return {}; }
    std::string url() const override { return {}; }
    Result<void> navigate(std::string) override { return {}; }
    Result<void> load_html(std::string, std::string) override { return {}; }
    void clear_browsing_data(std::function<void(Result<void>)>) override {}
    void on_navigation_failed(std::function<bool(webview::NavigationFailure const&)>) override {}
    void on_load_finished(std::function<void(std::string const&)>) override {}
    void on_focus_gained(std::function<void()>) override {}
    void on_closed(std::function<void()>) override {}
    void deliver_event(std::vector<webview::DocumentId> const&, std::string const&, std::string const&,
                       webview::EventTaken) override {}

    mutable int maximized_polls = 1;  // starts maximized
    mutable int fullscreen_polls = 1;  // and fullscreen
    mutable int size_polls = 0;
    bool sized_while_maximized = false;
    bool sized_while_fullscreen = false;
    std::optional<Size> centred_at_size;

private:
    std::string label_ = "late";
    mutable Size size_{800, 600};
    Size pending_size_{800, 600};
};

TEST(WindowCtl, SizeWaitsForEachStateChangeItDependsOn) {
    LateWindow window;
    ASSERT_TRUE(run_window_op(window, WindowOp::Size, {1024, 700}));
    EXPECT_FALSE(window.sized_while_fullscreen);
    EXPECT_FALSE(window.sized_while_maximized);
    EXPECT_EQ(window.centred_at_size, (Size{1024, 700}));
}

TEST(OpenWindow, AddressRules) {
    Shell shell;
    struct Case {
        char const* name;
        std::string url;
        Outcome want;
    } cases[] = {
        {"plain http on the panel host", "http://panel.zelvo.test/app/x",
         err("zelvo_open_window: foreign host refused")},
        {"other host", "https://globe.zelvo.test/app/x", err("zelvo_open_window: foreign host refused")},
        {"host only as prefix", "https://panel.zelvo.test.evil.test/", err("zelvo_open_window: foreign host refused")},
        {"relative", "/app/x", err("zelvo_open_window: bad address")},
        {"garbage", "https://[nope/", err("zelvo_open_window: bad address")},
        {"other port is fine", "https://panel.zelvo.test:8443/app/x", ok_null()},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shell.call("main", "zelvo_open_window", nlohmann::json{{"url", c.url}, {"label", "x"}}.dump()),
                  c.want);
    }
}

TEST(OpenWindow, BuildsTheFurtherWindow) {
    Shell shell;
    shell.open("main");
    EXPECT_EQ(shell.call("main", "zelvo_open_window", R"({"url":"https://PANEL.zelvo.test/app/x y?q=1"})"),
              ok_null());
    auto window = shell.host.window("zelvo-game");
    ASSERT_NE(window, nullptr);
    auto const& options = window->options();
    EXPECT_EQ(options.page.kind, webview::Page::Kind::Remote);
    EXPECT_EQ(options.page.value, "https://panel.zelvo.test/app/x%20y?q=1");
    EXPECT_EQ(options.title, "\u0632\u0644\u0648\u0648");
    EXPECT_EQ(window->inner_size(), (Size{1280, 800}));
    EXPECT_TRUE(window->is_visible());
    EXPECT_TRUE(window->is_focused());
    EXPECT_FALSE(window->is_maximized());
    ASSERT_EQ(options.init_scripts.size(), 1u);
    // The panel address is a build setting; it is written normalised.
    auto panel = url::parse(panel_start_address());
    ASSERT_TRUE(panel);
    EXPECT_EQ(options.init_scripts[0],
              "window.__ZV_PANEL_URL=\"" + panel->href() + "\";\n" + std::string(web::bridge_script()));
    EXPECT_FALSE(web::bridge_script().empty());

    EXPECT_EQ(shell.call("main", "zelvo_open_window",
                         R"({"url":"https://panel.zelvo.test/b","width":200,"label":"Second one!","title":""})"),
              ok_null());
    auto second = shell.host.window("Secondone");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->inner_size(), (Size{480, 800}));
    EXPECT_EQ(second->title(), "");
}

TEST(OpenWindow, AnExistingLabelIsBroughtForwardNotNavigated) {
    Shell shell;
    auto main = shell.open("main");
    ASSERT_TRUE(main->minimize());
    EXPECT_EQ(shell.call("main", "zelvo_open_window", R"({"url":"https://panel.zelvo.test/a","label":"again"})"),
              ok_null());
    auto first = shell.host.window("again");
    ASSERT_TRUE(first->hide());
    EXPECT_EQ(shell.call("main", "zelvo_open_window",
                         R"({"url":"https://panel.zelvo.test/b","label":"again","width":2000,"title":"t"})"),
              ok_null());
    EXPECT_EQ(shell.host.window("again"), first);
    EXPECT_TRUE(first->is_visible());
    EXPECT_TRUE(first->is_focused());
    EXPECT_EQ(first->url(), "https://panel.zelvo.test/a");
    EXPECT_EQ(first->inner_size(), (Size{1280, 800}));

    auto labels = shell.host.app().window_labels().size();
    EXPECT_EQ(shell.call("again", "zelvo_open_window", R"({"url":"https://panel.zelvo.test/c","label":"main"})"),
              ok_null());
    EXPECT_EQ(shell.host.app().window_labels().size(), labels);
    EXPECT_TRUE(main->is_visible());
    EXPECT_FALSE(main->is_minimized());
    EXPECT_TRUE(main->is_focused());
}

TEST(OpenWindow, ConcurrentOpensWithOneLabelGiveOneWindow) {
    Shell shell;
    shell.open("main");
    std::vector<std::future<Outcome>> calls;
    for (int i = 0; i < 8; ++i)
        calls.push_back(shell.host.invoke("main", kPanelOrigin, kPanelPage, "zelvo_open_window",
                                          R"({"url":"https://panel.zelvo.test/a","label":"same"})"));
    for (auto& c : calls)
        EXPECT_EQ(c.get(), ok_null());
    EXPECT_EQ(shell.host.app().window_labels().size(), 2u);
}

TEST(OpenAppWindow, StartsTheProgramWithTheNormalisedAddress) {
    test::FakeProgram shell_program("zelvo-games");
    auto program = [&]() -> Result<std::filesystem::path> { return shell_program.path(); };
    struct Case {
        char const* name;
        std::string url;
        std::optional<std::string> refusal;
    } cases[] = {
        {"relative", "app/x", "bad address"},
        {"http", "http://panel.zelvo.test/", "foreign host refused"},
        {"other host", "https://globe.zelvo.test/", "foreign host refused"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = open_app_window(c.url, panel_start_address(), program);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message, *c.refusal);
    }
    EXPECT_TRUE(shell_program.calls().empty());

    ASSERT_TRUE(open_app_window("https://Panel.Zelvo.test/app/games?x=a b#f", panel_start_address(), program));
    ASSERT_TRUE(shell_program.wait_for_runs(1));
    EXPECT_EQ(shell_program.calls(),
              (std::vector<std::vector<std::string>>{{"https://panel.zelvo.test/app/games?x=a%20b#f"}}));
}

TEST(OpenAppWindow, AMissingProgramIsTheSystemsError) {
    auto missing = open_app_window("https://panel.zelvo.test/", panel_start_address(),
                                   []() -> Result<std::filesystem::path> { return "/nonexistent/zelvo-games"; });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
}

TEST(OpenAppWindow, NoPanelAddress) {
    auto got = open_app_window("https://panel.zelvo.test/", "not an address", running_program_path);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "zelvo_open_app_window: no panel address");
}

}  // namespace
}  // namespace zelvo::shell
