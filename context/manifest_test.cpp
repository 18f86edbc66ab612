#include "context/manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "config/build_settings.h"

namespace zelvo::context {
namespace {

using ::testing::ElementsAre;

std::string hyphenated(std::string name) {
    for (auto& c : name)
        if (c == '_')
            c = '-';
    return name;
}

ManifestMap const& manifests() {
    static ManifestMap const map = [] {
        auto m = load_manifests(build::panel_start_address());
        EXPECT_TRUE(m.has_value()) << m.error().message;
        return m.value_or(ManifestMap{});
    }();
    return map;
}

TEST(Manifests, ProgramAndCoreAndTheNineGroupsAreCompiledIn) {
    std::vector<std::string> names;
    for (auto const& [name, manifest] : manifests())
        names.push_back(name);
    EXPECT_THAT(names, ElementsAre("core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                   "core:resources", "core:tray", "core:webview", "core:window", "program"));
}

TEST(Manifests, ProgramHasAnAllowForEachCommandAndADenyForAllButGameCommands) {
    auto const& program = manifests().at("program");
    EXPECT_EQ(program.permissions.size(), 117u);
    EXPECT_FALSE(program.default_set.has_value());
    EXPECT_TRUE(program.named_sets.empty());

    std::set<std::string> allowed;
    int allows = 0, denies = 0;
    for (auto const& [id, p] : program.permissions) {
        SCOPED_TRACE(id);
        EXPECT_EQ(p.identifier, id);
        EXPECT_FALSE(p.format_version || p.description || p.allow_scopes || p.deny_scopes || p.platforms);
        if (id.starts_with("allow-")) {
            ++allows;
            ASSERT_EQ(p.allowed_commands.size(), 1u);
            EXPECT_TRUE(p.denied_commands.empty());
            EXPECT_EQ(id, "allow-" + hyphenated(p.allowed_commands[0]));
            allowed.insert(p.allowed_commands[0]);
        } else {
            ++denies;
            ASSERT_TRUE(id.starts_with("deny-"));
            ASSERT_EQ(p.denied_commands.size(), 1u);
            EXPECT_TRUE(p.allowed_commands.empty());
            EXPECT_EQ(id, "deny-" + hyphenated(p.denied_commands[0]));
            EXPECT_TRUE(program.permissions.contains("allow-" + hyphenated(p.denied_commands[0])));
        }
    }
    EXPECT_EQ(allows, 61);
    EXPECT_EQ(denies, 56);
    EXPECT_EQ(allowed.size(), 61u);
    for (char const* game : {"zelvo_game_control", "zelvo_game_detect", "zelvo_game_install", "zelvo_game_launch",
                             "zelvo_game_status"}) {
        EXPECT_TRUE(allowed.contains(game)) << game;
        EXPECT_FALSE(program.permissions.contains("deny-" + hyphenated(game))) << game;
    }
    EXPECT_TRUE(program.permissions.contains("allow-zelvo-signin-forget-here"));
}

TEST(Manifests, CoreDefaultSetNamesTheNineGroupDefaultsInOrder) {
    auto const& core = manifests().at("core");
    ASSERT_TRUE(core.default_set.has_value());
    EXPECT_EQ(core.default_set->identifier, "default");
    EXPECT_EQ(core.default_set->description, "");
    EXPECT_THAT(core.default_set->permissions,
                ElementsAre("core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                            "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                            "core:tray:default"));
    EXPECT_TRUE(core.permissions.empty());
}

TEST(Manifests, GroupDefaultSetsHaveTheirCommandCounts) {
    struct Case {
        char const* group;
        std::size_t commands;
    } const cases[] = {{"core:app", 8},  {"core:event", 4},      {"core:image", 5},   {"core:menu", 22},
                       {"core:path", 8}, {"core:resources", 1}, {"core:tray", 12},   {"core:webview", 4},
                       {"core:window", 28}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.group);
        auto const& m = manifests().at(c.group);
        ASSERT_TRUE(m.default_set.has_value());
        std::set<std::string> commands;
        for (auto const& id : m.default_set->permissions) {
            auto p = m.permissions.find(id);
            ASSERT_NE(p, m.permissions.end()) << id;
            commands.insert(p->second.allowed_commands.begin(), p->second.allowed_commands.end());
        }
        EXPECT_EQ(commands.size(), c.commands);
    }
}

TEST(ParseManifest, RefusesMalformedDocuments) {
    struct Case {
        char const* name;
        char const* json;
        char const* message_has;
    } const cases[] = {
        {"not json", "{", "not JSON"},
        {"no name", R"({"permissions": []})", "missing field `name`"},
        {"no permissions", R"({"name": "m"})", "missing field `permissions`"},
        {"duplicate permission",
         R"({"name": "m", "permissions": [{"identifier": "a", "commands": {}}, {"identifier": "a", "commands": {}}]})",
         "duplicate permission `a`"},
        {"command not text", R"({"name": "m", "permissions": [{"identifier": "a", "commands": {"allow": [1]}}]})",
         "`allow` is not a string"},
        {"zero format version",
         R"({"name": "m", "permissions": [{"identifier": "a", "format_version": 0, "commands": {}}]})",
         "format_version"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = parse_manifest(c.json);
        ASSERT_FALSE(m.has_value());
        EXPECT_EQ(m.error().code, "manifest");
        EXPECT_THAT(m.error().message, ::testing::HasSubstr(c.message_has));
    }
}

TEST(ParseManifest, WholeErrorTextsNameTheManifestAndNoPosition) {
    struct Case {
        char const* name;
        char const* json;
        char const* message;
    } const cases[] = {
        {"before the name is known", R"({"permissions": []})", "permission manifest ?: missing field `name`"},
        {"list item not text", "{\"name\": \"m\",\n \"permissions\": [{\"identifier\": \"a\", \"commands\": {\"deny\": [\"x\", 2]}}]}",
         "permission manifest m: `deny` is not a string"},
        {"sets not a list", R"({"name": "m", "permissions": [], "sets": {}})", "permission manifest m: `sets` is not a list"},
        {"negative format version",
         R"({"name": "m", "permissions": [{"identifier": "a", "format_version": -1, "commands": {}}]})",
         "permission manifest m: `format_version` is not a positive integer"},
        {"trailing comma", R"({"name": "m", "permissions": [],})", "permission manifest is not JSON"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = parse_manifest(c.json);
        ASSERT_FALSE(m.has_value());
        EXPECT_EQ(m.error(), (Error{"manifest", c.message}));
    }
}

TEST(ParseManifest, KeepsWhatTheFilesHaveAlwaysBeenAllowed) {
    // A byte-order mark, a repeated key (the last counts), null for an
    // optional member and a commands value that is not an object.
    auto m = parse_manifest("\xEF\xBB\xBF"
                            R"({"name": "first", "name": "m", "default": null, "sets": null, "permissions": [)"
                            R"({"identifier": "a", "description": null, "commands": {"allow": ["x"], "allow": ["y"]}},)"
                            R"({"identifier": "b", "commands": 5}]})");
    ASSERT_TRUE(m.has_value()) << m.error().message;
    EXPECT_EQ(m->name, "m");
    EXPECT_FALSE(m->manifest.default_set);
    EXPECT_THAT(m->manifest.permissions.at("a").allowed_commands, ElementsAre("y"));
    EXPECT_FALSE(m->manifest.permissions.at("a").description);
    EXPECT_TRUE(m->manifest.permissions.at("b").allowed_commands.empty());
}

}  // namespace
}  // namespace zelvo::context
