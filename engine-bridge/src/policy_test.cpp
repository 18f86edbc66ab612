#include "engine-bridge/src/policy.h"

#include <gtest/gtest.h>

#include "config/build_settings.h"

namespace zelvo::engine_bridge {
namespace {

constexpr char kPanel[] = "https://panel.zelvo.test/app/games?standalone=1&sv=1.1.0.58";

TEST(NormalizePathPrefix, Table) {
    struct Case {
        char const* candidate;
        char const* want;  // nullptr: rejected
    } const cases[] = {
        {" /app/games/ ", "/app/games"},
        {"/app/games///", "/app/games"},
        {"\xc2\xa0/app\xe2\x80\x83", "/app"},  // Unicode white space on both ends
        {"/app/games", "/app/games"},
        {"/", nullptr},
        {"", nullptr},
        {" \t ", nullptr},
        {" / ", nullptr},
        {"app/games", nullptr},
        {"/app/ga..mes", nullptr},
        {"/app/../x", nullptr},
        {"/app?x", nullptr},
        {"/app#x", nullptr},
        {"/app/*", nullptr},
        {"/app games", nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.candidate);
        auto got = normalize_path_prefix(c.candidate);
        if (c.want) {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, c.want);
        } else {
            EXPECT_FALSE(got.has_value()) << *got;
        }
    }
}

TEST(PanelOrigin, Table) {
    using Prefixes = std::vector<std::string>;
    struct Case {
        char const* address;
        char const* extra;
        std::optional<PanelOrigin> want;  // nothing: "no-panel"
    } const cases[] = {
        {kPanel, "", PanelOrigin{"https", "panel.zelvo.test", 0, false, Prefixes{"/app/games"}}},
        {"  https://Panel.Zelvo.TEST/app/games/  ", "", PanelOrigin{"https", "panel.zelvo.test", 0, false, Prefixes{"/app/games"}}},
        {"https://panel.zelvo.test:+443/app/games", "", PanelOrigin{"https", "panel.zelvo.test", 443, false, Prefixes{"/app/games"}}},
        {"https://panel.zelvo.test:443/app/games", "", PanelOrigin{"https", "panel.zelvo.test", 443, false, Prefixes{"/app/games"}}},
        {"https://panel.zelvo.test:8443/app/games", "", PanelOrigin{"https", "panel.zelvo.test", 8443, true, Prefixes{"/app/games"}}},
        {"https://panel.zelvo.test:0/app/games", "", PanelOrigin{"https", "panel.zelvo.test", 0, true, Prefixes{"/app/games"}}},
        {"https://panel.zelvo.test/app/games", "/app/store/, /app/games,,bad, /app/store",
         PanelOrigin{"https", "panel.zelvo.test", 0, false, Prefixes{"/app/games", "/app/store"}}},
        {"https://panel.zelvo.test/", "/app/x", PanelOrigin{"https", "panel.zelvo.test", 0, false, Prefixes{"/app/x"}}},
        {"HTTPS://panel.zelvo.test/app/games", "", std::nullopt},
        {"http://panel.zelvo.test/app/games", "", std::nullopt},
        {"https://user@panel.zelvo.test/app/games", "", std::nullopt},
        {"https://panel.zelvo.test:/app/games", "", std::nullopt},
        {"https://panel.zelvo.test:+/app/games", "", std::nullopt},
        {"https://panel.zelvo.test:-1/app/games", "", std::nullopt},
        {"https://panel.zelvo.test:65536/app/games", "", std::nullopt},
        {"https://panel.zelvo.test:44a/app/games", "", std::nullopt},
        {"https://panel.zelvo.test", "", std::nullopt},
        {"https://panel.zelvo.test/", "", std::nullopt},
        {"https://panel.zelvo.test?app/games", "", std::nullopt},
        {"https://[::1]/app/games", "", std::nullopt},
        {"https://p\xc3\xa4nel.test/app/games", "", std::nullopt},
        {"https://:443/app/games", "", std::nullopt},
        {"https:///app/games", "", std::nullopt},
        {"https:/", "", std::nullopt},
        {"", "", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.address);
        auto got = panel_origin(c.address, c.extra);
        if (c.want) {
            ASSERT_TRUE(got.has_value()) << got.error().message;
            EXPECT_EQ(*got, *c.want);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), (Error{"no-panel", "game client: no panel address"}));
        }
    }
}

TEST(CheckGameCaller, Table) {
    Error const sign_in{"sign-in", "game client: sign in first"};
    Error const no_panel{"no-panel", "game client: no panel address"};
    Error const not_allowed{"not-allowed", "game client: this page may not call it"};
    struct Case {
        char const* name;
        bool gate;
        char const* panel;
        Result<std::string> page;
        std::optional<Error> want;  // nothing: allowed
    } const cases[] = {
        {"gate closed beats every other fault", false, "HTTPS://bad", std::unexpected(Error{"x", "gone"}), sign_in},
        {"gate closed, good page", false, kPanel, std::string(kPanel), sign_in},
        {"bad panel before the window", true, "https://panel.zelvo.test/", std::unexpected(Error{"x", "gone"}), no_panel},
        {"window unreadable", true, kPanel, std::unexpected(Error{"webview", "window closed"}),
         Error{"window", "window closed"}},
        {"the panel page itself", true, kPanel, std::string(kPanel), std::nullopt},
        {"below the path", true, kPanel, std::string("https://panel.zelvo.test/app/games/lobby?x=1#top"), std::nullopt},
        {"host in capitals", true, kPanel, std::string("https://PANEL.Zelvo.test/app/games"), std::nullopt},
        {"default port written", true, kPanel, std::string("https://panel.zelvo.test:443/app/games"), std::nullopt},
        {"plain http", true, kPanel, std::string("http://panel.zelvo.test/app/games"), not_allowed},
        {"other port", true, kPanel, std::string("https://panel.zelvo.test:8443/app/games"), not_allowed},
        {"other host", true, kPanel, std::string("https://globe.zelvo.test/app/games"), not_allowed},
        {"host with a suffix", true, kPanel, std::string("https://panel.zelvo.test.evil/app/games"), not_allowed},
        {"path continues without a slash", true, kPanel, std::string("https://panel.zelvo.test/app/gamesx"), not_allowed},
        {"double dot inside a segment", true, kPanel, std::string("https://panel.zelvo.test/app/games/a..b"), not_allowed},
        {"parent of the path", true, kPanel, std::string("https://panel.zelvo.test/app"), not_allowed},
        {"path in capitals", true, kPanel, std::string("https://panel.zelvo.test/APP/games"), not_allowed},
        {"page with credentials still matches host", true, kPanel, std::string("https://u@panel.zelvo.test/app/games"), std::nullopt},
        {"panel port 8443, same port", true, "https://panel.zelvo.test:8443/app/games",
         std::string("https://panel.zelvo.test:8443/app/games"), std::nullopt},
        {"panel port 8443, default port", true, "https://panel.zelvo.test:8443/app/games",
         std::string("https://panel.zelvo.test/app/games"), not_allowed},
        {"panel port 8443, page 9443", true, "https://panel.zelvo.test:8443/app/games",
         std::string("https://panel.zelvo.test:9443/app/games"), not_allowed},
        {"panel port 443 written", true, "https://panel.zelvo.test:443/app/games",
         std::string("https://panel.zelvo.test/app/games"), std::nullopt},
        {"panel port +443", true, "https://panel.zelvo.test:+443/app/games", std::string("https://panel.zelvo.test/app/games"),
         std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = check_game_caller(c.gate, c.panel, "", c.page);
        if (!c.want) {
            EXPECT_TRUE(got.has_value()) << got.error().message;
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), *c.want);
        }
    }
}

TEST(CheckGameCaller, UnparsableWindowAddressIsAWindowError) {
    auto got = check_game_caller(true, kPanel, "", std::string("not a url"));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().code, "window");
}

TEST(CheckGameCaller, BuildWiringReadsTheGateOnce) {
    std::string const page = std::string("https://") + build::panel_host + "/app/games";
    std::atomic<bool> gate{false};
    auto closed = check_game_caller(gate, "main", page);
    ASSERT_FALSE(closed.has_value());
    EXPECT_EQ(closed.error().code, "sign-in");

    gate = true;
    auto open = check_game_caller(gate, "zelvo-battle-1", page);
    ASSERT_TRUE(open.has_value()) << open.error().message;
    EXPECT_EQ(open->host, build::panel_host);
    EXPECT_EQ(open->path_prefixes, std::vector<std::string>{"/app/games"});
}

}  // namespace
}  // namespace zelvo::engine_bridge
