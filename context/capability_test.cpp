#include "context/capability.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/build_settings.h"

namespace zelvo::context {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

CapabilityHosts const kHosts{"panel.example.test", "globe.example.test", "example.test"};

TEST(ParseCapability, FillsInTheHostsAndRefusesUnknownNames) {
    struct Case {
        char const* name;
        char const* url;
        char const* want;  // nullptr: fails
    } const cases[] = {
        {"panel", "https://{panel_host}", "https://panel.example.test"},
        {"globe", "https://{globe_panel_host}", "https://globe.example.test"},
        {"domain wildcard", "https://*.{maker_domain}", "https://*.example.test"},
        {"literal", "https://other.test", "https://other.test"},
        {"unknown name", "https://{panel}", nullptr},
        {"unclosed", "https://{panel_host", nullptr},
        {"stray close", "https://panel_host}", nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto json = std::string(R"({"identifier": "c", "local": false, "remote": {"urls": [")") + c.url +
                    R"("]}, "windows": ["main"], "permissions": []})";
        auto cap = parse_capability(json, kHosts);
        if (!c.want) {
            ASSERT_FALSE(cap.has_value());
            EXPECT_EQ(cap.error().code, "capability");
            continue;
        }
        ASSERT_TRUE(cap.has_value()) << cap.error().message;
        EXPECT_THAT(cap->remote_urls, ElementsAre(c.want));
    }
}

TEST(ParseCapability, RefusesMissingOrIllTypedFields) {
    struct Case {
        char const* name;
        char const* json;
        char const* message_has;
    } const cases[] = {
        {"not json", "[", "not JSON"},
        {"no local", R"({"identifier": "c", "windows": [], "permissions": []})", "missing field `local`"},
        {"local not flag", R"({"identifier": "c", "local": 1, "windows": [], "permissions": []})", "`local`"},
        {"no windows", R"({"identifier": "c", "local": true, "permissions": []})", "missing field `windows`"},
        {"window not text", R"({"identifier": "c", "local": true, "windows": [3], "permissions": []})", "`windows`"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto cap = parse_capability(c.json, kHosts);
        ASSERT_FALSE(cap.has_value());
        EXPECT_THAT(cap.error().message, HasSubstr(c.message_has));
    }
}

TEST(ParseCapability, WholeErrorTextsNameTheCapability) {
    struct Case {
        char const* name;
        char const* json;
        char const* message;
    } const cases[] = {
        {"local not a flag", R"({"identifier": "c", "local": "yes", "windows": [], "permissions": []})",
         "capability c: `local` is not a flag"},
        {"remote without urls", R"({"identifier": "c", "local": true, "remote": null, "windows": [], "permissions": []})",
         "capability c: missing field `urls`"},
        {"unknown host name",
         R"({"identifier": "c", "local": true, "remote": {"urls": ["https://{nope}"]}, "windows": [], "permissions": []})",
         "capability c: unknown host name {nope}"},
        {"no identifier", R"({"local": true})", "capability ?: missing field `identifier`"},
        {"not JSON", R"({"identifier": "c" "local": true})", "capability is not JSON"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto cap = parse_capability(c.json, kHosts);
        ASSERT_FALSE(cap.has_value());
        EXPECT_EQ(cap.error(), (Error{"capability", c.message}));
    }
}

TEST(LoadCapabilities, PanelDefaultThenPanelGamesWithTheBuildHosts) {
    auto caps = load_capabilities(build_hosts(), build::panel_start_address());
    ASSERT_TRUE(caps.has_value()) << caps.error().message;
    ASSERT_EQ(caps->size(), 2u);
    auto const& def = (*caps)[0];
    auto const& games = (*caps)[1];
    std::string const panel = std::string("https://") + build::panel_host;
    EXPECT_EQ(def.identifier, "panel-default");
    EXPECT_TRUE(def.local);
    EXPECT_THAT(def.remote_urls, ElementsAre(panel, std::string("https://") + build::globe_panel_host,
                                             std::string("https://*.") + build::maker_domain));
    EXPECT_THAT(def.windows, ElementsAre("main", "zelvo-battle-*", "private-*"));
    EXPECT_TRUE(def.webviews.empty());
    ASSERT_EQ(def.permissions.size(), 57u);
    EXPECT_EQ(def.permissions[0], "core:default");

    EXPECT_EQ(games.identifier, "panel-games");
    EXPECT_FALSE(games.local);
    EXPECT_THAT(games.remote_urls, ElementsAre(panel));
    EXPECT_THAT(games.windows, ElementsAre("main", "zelvo-battle-*"));
    EXPECT_THAT(games.permissions, ElementsAre("allow-zelvo-game-control", "allow-zelvo-game-detect",
                                               "allow-zelvo-game-install", "allow-zelvo-game-launch",
                                               "allow-zelvo-game-status"));
    for (auto const& p : def.permissions)
        EXPECT_FALSE(p.starts_with("allow-zelvo-game-")) << p;
}

}  // namespace
}  // namespace zelvo::context
