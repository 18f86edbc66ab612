// The access data of each build: the games build's table, plus the security
// suite's 23 commands in the security-suite build only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "config/build_settings.h"
#include "context/access_table.h"

namespace zelvo::context {
namespace {

constexpr char const* kSuiteCommands[] = {
    "status", "shield_folders", "shield_add", "shield_remove", "rt_protect",
    "av_scan", "usb_scan", "download_check", "av_quarantine", "av_quarantine_restore", "av_quarantine_delete",
    "av_quarantine_list", "fw_set_rule", "fw_rules", "net_inspect", "av_update", "schedule", "schedule_add",
    "schedule_remove", "exclusions", "exclusion_add", "exclusion_remove", "history",
};

std::string address(std::string_view path) { return "https://" + std::string(build::panel_host) + std::string(path); }

Result<CommandAccessTable> table_of(std::string const& panel_address) {
    ZELVO_TRY(manifests, load_manifests(panel_address));
    ZELVO_TRY(caps, load_capabilities(build_hosts(), panel_address));
    return resolve_access_table(caps, manifests);
}

std::set<std::string> keys(CommandAccessTable const& t) {
    std::set<std::string> out;
    for (auto const& [key, grants] : t.allowed)
        out.insert(key);
    return out;
}

std::optional<std::string> refusal(CommandAccessTable const& t, std::string_view key, std::string_view window,
                                   std::string const& origin) {
    return access_refusal(t, key, window, window, origin);
}

TEST(FamilyAccess, OnlyTheSecuritySuiteBuildGrantsTheSuiteAndNothingElseChanges) {
    auto games = table_of(address("/app/games?standalone=1&sv=1.1.0.58"));
    ASSERT_TRUE(games) << games.error().message;
    struct Case {
        char const* path;
        bool suite;
    } const cases[] = {
        {"/app/games?standalone=1", false},
        {"/app/system-monitor?standalone=1", false},
        {"/app/terminal?standalone=1", false},
        {"/app/file-manager?standalone=1", false},
        {"/app/remote-desktop?standalone=1", false},
        {"/app/security-suite?standalone=1", true},
        {"/app/other?next=app/security-suite", true},  // anywhere in the address
        {"/App/Security-Suite?standalone=1", false},   // letter case counts
    };
    std::set<std::string> with_suite = keys(*games);
    with_suite.insert(std::begin(kSuiteCommands), std::end(kSuiteCommands));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        auto t = table_of(address(c.path));
        ASSERT_TRUE(t) << t.error().message;
        EXPECT_EQ(keys(*t), c.suite ? with_suite : keys(*games));
        EXPECT_EQ(t->allowed.size(), c.suite ? 176u : 153u);
    }
}

TEST(FamilyAccess, SuiteCommandsReachThePanelsWindowsAndOriginsInItsBuildOnly) {
    auto suite = table_of(address("/app/security-suite?standalone=1"));
    auto terminal = table_of(address("/app/terminal?standalone=1"));
    ASSERT_TRUE(suite && terminal);
    std::string const panel = "https://" + std::string(build::panel_host);
    std::string const globe = "https://" + std::string(build::globe_panel_host);
    std::string const under = "https://a.b." + std::string(build::maker_domain);
    struct Case {
        char const* window;
        std::string origin;
        bool granted;  // in the suite build
    } const cases[] = {
        {"main", panel, true},
        {"main", panel + ":443", true},
        {"zelvo-battle-2", globe, true},
        {"private-1", under, true},
        {"main", "zelvo://localhost", true},
        {"splash", "zelvo://localhost", false},
        {"zelvo-game", panel, false},
        {"Main", panel, false},
        {"main", "http://" + std::string(build::panel_host), false},
        {"main", panel + ":8443", false},
        {"main", "https://" + std::string(build::maker_domain), false},
        {"main", "https://elsewhere.test", false},
    };
    for (auto const* command : kSuiteCommands) {
        std::string const refused = "Command " + std::string(command) + " not allowed by ACL";
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(command) + " " + c.window + " " + c.origin);
            EXPECT_EQ(refusal(*suite, command, c.window, c.origin),
                      c.granted ? std::nullopt : std::optional(refused));
            EXPECT_EQ(refusal(*terminal, command, c.window, c.origin), refused);
        }
    }
}

TEST(FamilyAccess, SuitePermissionsJoinTheProgramManifest) {
    auto manifests = load_manifests(address("/app/security-suite?standalone=1"));
    ASSERT_TRUE(manifests) << manifests.error().message;
    auto const& program = manifests->at("program");
    EXPECT_EQ(program.permissions.size(), 117u + 46u);
    for (auto const* command : kSuiteCommands) {
        std::string hyphenated = command;
        std::ranges::replace(hyphenated, '_', '-');
        SCOPED_TRACE(command);
        ASSERT_TRUE(program.permissions.contains("allow-" + hyphenated));
        EXPECT_THAT(program.permissions.at("allow-" + hyphenated).allowed_commands, ::testing::ElementsAre(command));
        ASSERT_TRUE(program.permissions.contains("deny-" + hyphenated));
        EXPECT_THAT(program.permissions.at("deny-" + hyphenated).denied_commands, ::testing::ElementsAre(command));
    }
}

}  // namespace
}  // namespace zelvo::context
