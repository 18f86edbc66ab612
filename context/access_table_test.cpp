/*
 * Tests the access table from two sides. The first tests build it once from the program's own
 * manifests and capabilities, pin its size, keys and grant order, and then run calls through
 * check_access and access_refusal. The later ones use small hand-written manifests to try the
 * resolution rules and their failures, which the real data does not show. Changing a capability or
 * a default set will usually mean updating the counts and lists here together.
 */
#include "context/access_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "config/build_settings.h"

namespace zelvo::context {
namespace {

using ::testing::ElementsAre;

// Built on first use and then shared, which lets tests compare grants by address. The lambda
// returns a value, so it cannot use ASSERT; a failed step is reported and replaced by an empty
// value, and the tests go on with an empty table.
CommandAccessTable const& table() {
    static CommandAccessTable const t = [] {
        auto manifests = load_manifests(build::panel_start_address());
        EXPECT_TRUE(manifests.has_value());
        auto caps = load_capabilities(build_hosts(), build::panel_start_address());
        EXPECT_TRUE(caps.has_value());
        auto resolved = resolve_access_table(caps.value_or(std::vector<AccessCapability>{}),
                                             manifests.value_or(ManifestMap{}));
        EXPECT_TRUE(resolved.has_value()) << resolved.error().message;
        return std::move(resolved).value_or(CommandAccessTable{});
    }();
    return t;
}

std::string https(std::string_view host) { return "https://" + std::string(host); }

// Classifies with the platform's default own pages, so the results of tests that use it depend on
// platform_own_pages.
CallOrigin origin_of(std::string const& text) {
    auto u = url::parse(text);
    EXPECT_TRUE(u.has_value()) << text;
    return classify_origin(u.value_or(url::Url{}));
}

// Flattens a grant to its origin followed by its window globs, as in "local main private-*".
// Webview globs are left out, so a difference there would not show.
std::vector<std::string> grant_texts(std::vector<CommandGrant> const& grants) {
    std::vector<std::string> out;
    for (auto const& g : grants) {
        std::string s = g.is_local() ? "local" : g.remote->text();
        for (auto const& w : g.windows)
            s += " " + w.text();
        out.push_back(s);
    }
    return out;
}

// The totals fit 148 keys with four grants of three window globs, like fm_list, and five keys with
// one grant of two, like zelvo_game_status. Grants: 148 * 4 + 5 = 597. Globs: 148 * 12 + 10 =
// 1786. Patterns, with one grant of the four being local: 148 * 3 + 5 = 449.
TEST(CommandAccessTable, Holds153KeysAnd597GrantsEachCompiledOnItsOwn) {
    auto const& t = table();
    EXPECT_EQ(t.allowed.size(), 153u);
    EXPECT_TRUE(t.denied.empty());
    EXPECT_TRUE(t.command_scopes.empty());
    EXPECT_TRUE(t.global_scopes.empty());
    std::size_t grants = 0, globs = 0, patterns = 0;
    // Sets of addresses: if two grants shared a glob or a pattern, the set would end up smaller
    // than the matching counter.
    std::set<void const*> glob_objects, pattern_objects;
    for (auto const& [key, list] : t.allowed) {
        EXPECT_FALSE(list.empty()) << key;
        for (auto const& g : list) {
            ++grants;
            EXPECT_FALSE(g.scope_id.has_value());
            EXPECT_TRUE(g.webviews.empty());
            for (auto const& w : g.windows)
                glob_objects.insert(&w), ++globs;
            if (!g.is_local())
                pattern_objects.insert(&*g.remote), ++patterns;
        }
    }
    EXPECT_EQ(grants, 597u);
    EXPECT_EQ(globs, 1786u);
    EXPECT_EQ(patterns, 449u);
    EXPECT_EQ(glob_objects.size(), globs);
    EXPECT_EQ(pattern_objects.size(), patterns);
}

TEST(CommandAccessTable, KeysAreTheProgramCommandsAndTheFrameworkDefaultSets) {
    std::vector<std::string> program;
    std::map<std::string, int> per_group;
    std::vector<std::string> order;
    for (auto const& [key, list] : table().allowed) {
        order.push_back(key);
        // The bar separates manifest from command, so "core:app|name" counts towards "core:app",
        // while a key without a bar belongs to the program.
        if (auto bar = key.find('|'); bar != std::string::npos)
            ++per_group[key.substr(0, bar)];
        else
            program.push_back(key);
    }
    // ElementsAre compares order as well, and the map iterates in byte order, so a new command has
    // to be inserted at its sorted place. These are 61 keys.
    EXPECT_THAT(program,
                ElementsAre("fm_copy", "fm_list", "fm_mkdir", "fm_move", "fm_new_file", "fm_open", "fm_preview",
                            "fm_props", "fm_rename", "fm_roots", "fm_search", "fm_trash", "mivo_devtools",
                            "mivo_private_window", "mivo_set_options", "pty_kill", "pty_resize", "pty_shells",
                            "pty_spawn", "pty_write", "sysmon_app_windows", "sysmon_gpus", "sysmon_kill",
                            "sysmon_priority", "sysmon_processes", "sysmon_run", "sysmon_services",
                            "sysmon_snapshot", "sysmon_startup", "tts_available", "tts_speak", "tts_stop",
                            "zelvo_app_ready", "zelvo_dorvan_begin", "zelvo_dorvan_cancel", "zelvo_dorvan_chunk",
                            "zelvo_dorvan_install", "zelvo_dorvan_installed", "zelvo_dorvan_launch",
                            "zelvo_game_control", "zelvo_game_detect", "zelvo_game_install", "zelvo_game_launch",
                            "zelvo_game_status", "zelvo_gate_open", "zelvo_gate_show", "zelvo_open_app_window",
                            "zelvo_open_window", "zelvo_rd_info", "zelvo_rd_new_password", "zelvo_rd_set_password",
                            "zelvo_rd_start", "zelvo_signin_forget", "zelvo_signin_forget_here",
                            "zelvo_signin_mint", "zelvo_signin_share", "zelvo_signin_state", "zelvo_update_begin",
                            "zelvo_update_chunk", "zelvo_update_install", "zelvo_window_ctl"));
    // The groups add up to 92, which with the 61 program commands gives the 153 keys of the test
    // above.
    EXPECT_THAT(per_group, ElementsAre(std::pair<std::string const, int>("core:app", 8),
                                       std::pair<std::string const, int>("core:event", 4),
                                       std::pair<std::string const, int>("core:image", 5),
                                       std::pair<std::string const, int>("core:menu", 22),
                                       std::pair<std::string const, int>("core:path", 8),
                                       std::pair<std::string const, int>("core:resources", 1),
                                       std::pair<std::string const, int>("core:tray", 12),
                                       std::pair<std::string const, int>("core:webview", 4),
                                       std::pair<std::string const, int>("core:window", 28)));
    // Byte-wise: '|' sorts after letters and '_', and "core:..." before "fm_...".
    EXPECT_EQ(order.front(), "core:app|bundle_type");
    EXPECT_EQ(order.back(), "zelvo_window_ctl");
    // Compares positions in `order`. A missing "fm_copy" would be found at the end and still pass
    // here; the exact program list above is what catches that.
    EXPECT_LT(std::ranges::find(order, "core:window|title"), std::ranges::find(order, "fm_copy"));
    for (char const* key :
         {"core:app|name", "core:app|version", "core:app|identifier", "core:event|listen", "core:event|unlisten",
          "core:event|emit", "core:event|emit_to", "core:window|is_maximized", "core:window|is_minimized",
          "core:window|is_fullscreen", "core:window|is_visible", "core:window|is_focused",
          "core:window|is_decorated", "core:window|is_always_on_top", "core:window|inner_size", "core:window|title"})
        EXPECT_TRUE(table().allowed.contains(key)) << key;
}

TEST(CommandAccessTable, GrantsFollowCapabilityOriginAndWindowOrder) {
    // Starts with a space so that it can be appended straight to an origin, in the form
    // grant_texts produces.
    std::string const windows = " main zelvo-battle-* private-*";
    // The order is part of the expectation: local first, then the remote URLs as the capability
    // lists them. AnswersThePassingGrantsInTableOrder relies on these positions by index.
    std::vector<std::string> const general = {"local" + windows, https(build::panel_host) + windows,
                                              https(build::globe_panel_host) + windows,
                                              "https://*." + std::string(build::maker_domain) + windows};
    for (char const* key : {"fm_list", "core:event|listen", "core:window|toggle_maximize", "zelvo_window_ctl"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(grant_texts(table().allowed.at(key)), general);
    }
    // A single grant: neither the program's own origin nor the private-* windows may run the game
    // command.
    EXPECT_THAT(grant_texts(table().allowed.at("zelvo_game_status")),
                ElementsAre(https(build::panel_host) + " main zelvo-battle-*"));
}

// Cells list the commands that pass: g a game command, f fm_list, w a framework
// default key, m mivo_devtools, a av_scan, c a framework key outside the defaults.
TEST(CheckAccess, MatrixOfWindowsOriginsAndCommands) {
    std::string const domain = build::maker_domain;
    // The order matters: the position of an origin here is the column of its cell in each row
    // below. The bare domain is a case of its own because the "*." pattern wants at least one
    // label before it.
    std::string const origins[] = {
        https(build::panel_host),                          // panel host
        https(build::globe_panel_host),                    // globe host
        "https://a.b." + domain,                           // two labels under the domain
        https(domain),                                     // the bare domain
        std::string(own_origin),                           // the program's own origin
        "http://" + std::string(build::panel_host),        // plain http
        https(build::panel_host) + ":8443",                // another port
        "https://foreign.example",                         // a foreign host
    };
    // The window names probe the globs: "zelvo-battle-" shows that a star also matches nothing,
    // "Main" that case counts, and "main-2" that a glob has to cover the whole label rather than a
    // prefix.
    struct Row {
        char const* window;
        char const* cells[8];
    } const rows[] = {
        {"main", {"gfwm", "fwm", "fwm", "", "fwm", "", "", ""}},
        {"zelvo-battle-3", {"gfwm", "fwm", "fwm", "", "fwm", "", "", ""}},
        {"zelvo-battle-", {"gfwm", "fwm", "fwm", "", "fwm", "", "", ""}},
        {"private-7", {"fwm", "fwm", "fwm", "", "fwm", "", "", ""}},
        {"splash", {"", "", "", "", "", "", "", ""}},
        {"zelvo-game", {"", "", "", "", "", "", "", ""}},
        {"Main", {"", "", "", "", "", "", "", ""}},
        {"main-2", {"", "", "", "", "", "", "", ""}},
    };
    // Letters are collected in this order, so a cell must spell them the same way: "gfwm", not
    // "fgwm". The letters a and c appear in no cell, as those two keys are absent from the table
    // and must be refused everywhere.
    std::pair<char, char const*> const commands[] = {
        {'g', "zelvo_game_status"}, {'f', "fm_list"}, {'w', "core:window|is_maximized"},
        {'m', "mivo_devtools"},     {'a', "av_scan"}, {'c', "core:window|close"},
    };
    for (auto const& row : rows) {
        for (std::size_t o = 0; o < std::size(origins); ++o) {
            SCOPED_TRACE(std::string(row.window) + " on " + origins[o]);
            // Parsed again for each row and column, through the same classification that
            // access_refusal uses.
            auto origin = origin_of(origins[o]);
            std::string passing;
            for (auto const& [letter, key] : commands) {
                // The webview label never rescues a window: no capability names webviews.
                if (check_access(table(), key, row.window, "main", origin))
                    passing += letter;
            }
            // Comparing the whole string catches a command that passes wrongly as well as one that
            // is wrongly refused.
            EXPECT_EQ(passing, row.cells[o]);
        }
    }
}

// Uses the four fm_list grants pinned earlier: index 0 is local, 1 the panel host, 2 the globe
// host and 3 the wildcard under the maker's domain.
TEST(CheckAccess, AnswersThePassingGrantsInTableOrder) {
    auto on_panel = check_access(table(), "fm_list", "main", "main", origin_of(https(build::panel_host)));
    ASSERT_TRUE(on_panel.has_value());
    // The panel host also lies under the maker's domain, so two remote grants pass.
    auto const& grants = table().allowed.at("fm_list");
    // Matches addresses, which also proves that check_access points into the table instead of
    // returning copies.
    EXPECT_THAT(*on_panel, ElementsAre(&grants[1], &grants[3]));
    auto local = check_access(table(), "fm_list", "private-7", "private-7", CallOrigin::local());
    ASSERT_TRUE(local.has_value());
    // The remote grants are skipped for a local caller even though their window globs match
    // private-7 too.
    EXPECT_THAT(*local, ElementsAre(&grants[0]));
}

// Goes through the text entry point, so it covers parsing, classification and the wording of the
// refusal together. The second case shows that a default port, path, query and fragment do not
// affect the match.
TEST(AccessRefusal, ClassesTheOriginTextAndNamesTheRefusedKey) {
    std::string const panel = https(build::panel_host);
    struct Case {
        char const* key;
        char const* window;
        std::string origin;
        std::optional<std::string> want;
    } const cases[] = {
        {"zelvo_game_status", "main", panel, std::nullopt},
        {"zelvo_game_status", "main", panel + ":443/app/games?standalone=1#x", std::nullopt},
        {"zelvo_game_status", "main", https(build::globe_panel_host), "Command zelvo_game_status not allowed by ACL"},
        {"zelvo_game_status", "private-1", panel, "Command zelvo_game_status not allowed by ACL"},
        {"zelvo_game_status", "main", "zelvo://localhost", "Command zelvo_game_status not allowed by ACL"},
        {"fm_list", "main", "zelvo://localhost", std::nullopt},
        // Loopback on this platform, which any local process may serve.
        {"fm_list", "main", "http://zelvo.localhost", "Command fm_list not allowed by ACL"},
        {"fm_list", "main", "https://zelvo.localhost", "Command fm_list not allowed by ACL"},
        {"zelvo_update_install", "main", "http://zelvo.localhost:8080",
         "Command zelvo_update_install not allowed by ACL"},
        {"fm_list", "main", "http://localhost", "Command fm_list not allowed by ACL"},
        {"fm_list", "main", "https://zelvo.localhost.evil.test", "Command fm_list not allowed by ACL"},
        {"fm_list", "splash", "zelvo://localhost", "Command fm_list not allowed by ACL"},
        {"av_scan", "main", panel, "Command av_scan not allowed by ACL"},
        {"fm_list", "main", "", "missing Origin header"},
        {"fm_list", "main", "not a url", "Origin header is not a valid URL"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.window + " " + c.origin);
        // The window label doubles as the webview label; that changes nothing here, since no grant
        // in the real table has webview globs.
        EXPECT_EQ(access_refusal(table(), c.key, c.window, c.window, c.origin), c.want);
    }
}

// Passes both OwnPages values explicitly, so the two sets of rules are tested whatever the
// platform's own value is.
TEST(ClassifyOrigin, OurLocalhostHostOnlyWhereTheWebviewServesIt) {
    struct Case {
        char const* origin;
        bool scheme_only, with_localhost;  // local?
    } const cases[] = {
        {"zelvo://localhost", true, true},
        {"http://zelvo.localhost", false, true},
        {"https://zelvo.localhost:8080", false, true},
        {"http://localhost", false, false},
        {"http://zelvo.localhost.evil.test", false, false},
        {"ftp://zelvo.localhost", false, false},
    };
    EXPECT_EQ(platform_own_pages, OwnPages::SchemeOnly);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.origin);
        auto u = url::parse(c.origin);
        // Stops the test at a text that does not parse, as *u below would then have nothing to
        // refer to.
        ASSERT_TRUE(u);
        EXPECT_EQ(classify_origin(*u, OwnPages::SchemeOnly).is_local(), c.scheme_only);
        EXPECT_EQ(classify_origin(*u, OwnPages::SchemeAndLocalhost).is_local(), c.with_localhost);
    }
}

// Small manifests and capabilities for the resolution rules themselves.
ManifestMap small_manifests() {
    // In the positional initialisers the fourth field lists the allowed commands and the fifth the
    // denied ones; "deny-x" differs from "allow-x" in just that.
    ManifestMap m;
    auto& program = m["program"];
    program.permissions["allow-x"] = {"allow-x", {}, {}, {"x"}, {}, {}, {}, {}};
    program.permissions["deny-x"] = {"deny-x", {}, {}, {}, {"x"}, {}, {}, {}};
    program.permissions["allow-y"] = {"allow-y", {}, {}, {"y"}, {}, {}, {}, {}};
    auto& group = m["g:grp"];
    group.permissions["allow-z"] = {"allow-z", {}, {}, {"z"}, {}, {}, {}, {}};
    group.default_set = PermissionSet{"default", "", {"allow-z"}};
    // Names itself by its full id, so expanding it would not end without the depth limit.
    group.named_sets["loop"] = {"loop", "", {"g:grp:loop"}};
    // A default set that points at another manifest's default set, giving the nesting that
    // "g:default" has to follow.
    m["g"].default_set = PermissionSet{"default", "", {"g:grp:default"}};
    return m;
}

// Grants to the local origin and to one remote URL, hence two grants per command. Window glob and
// webview glob differ, so that a test can match one without the other.
AccessCapability small_capability(std::vector<std::string> permissions) {
    return {"c", true, {"https://a.test"}, {"w-*"}, {"v"}, std::move(permissions)};
}

TEST(ResolveAccessTable, ExpandsNestedSetsAndRefusesWhatDoesNotResolve) {
    // "g:default" leads to "g:grp:default", then to the bare "allow-z" inside g:grp. The command
    // is therefore filed under "g:grp|z", with the manifest that holds the permission and not the
    // one first named.
    auto ok = resolve_access_table({small_capability({"g:default", "allow-y"})}, small_manifests());
    ASSERT_TRUE(ok.has_value()) << ok.error().message;
    std::vector<std::string> keys;
    for (auto const& [key, grants] : ok->allowed)
        keys.push_back(key);
    EXPECT_THAT(keys, ElementsAre("g:grp|z", "y"));
    EXPECT_EQ(ok->allowed.at("y").size(), 2u);  // local, then the one remote URL

    // A capability that names no origin grants nothing and leaves no empty key.
    auto nowhere = resolve_access_table({{"c", false, {}, {"w-*"}, {}, {"allow-y"}}}, small_manifests());
    ASSERT_TRUE(nowhere.has_value());
    EXPECT_TRUE(nowhere->allowed.empty());

    // The bad glob sits in a capability without origins, so it is reached only because grants_for
    // compiles globs into an unused grant. The bad pattern fails earlier, before its globs are
    // looked at.
    struct Case {
        char const* name;
        AccessCapability cap;
    } const bad[] = {
        {"unknown permission", small_capability({"allow-nothing"})},
        {"unknown manifest", small_capability({"nope:default"})},
        {"set that holds itself", small_capability({"g:grp:loop"})},
        {"glob that does not compile", {"c", false, {}, {"w-[a"}, {}, {"allow-y"}}},
        {"pattern that does not compile", {"c", false, {"https://(a|b).test"}, {"w-*"}, {}, {"allow-y"}}},
    };
    for (auto const& c : bad) {
        SCOPED_TRACE(c.name);
        auto r = resolve_access_table({c.cap}, small_manifests());
        // An ASSERT, because error() below may be read only when there is no value.
        ASSERT_FALSE(r.has_value());
        // All five failures carry the same code; the message, which would tell them apart, is not
        // compared.
        EXPECT_EQ(r.error().code, "access-table");
    }
}

// The capability both allows and denies x, so the key stands in both maps and the denied one
// decides. That y still passes for the same caller shows that the refusal of x comes from the deny
// and not from origin or labels.
TEST(CheckAccess, DeniedKeyIsRefusedEvenWhereAGrantAllowsIt) {
    auto t = resolve_access_table({small_capability({"allow-x", "deny-x", "allow-y"})}, small_manifests());
    ASSERT_TRUE(t.has_value()) << t.error().message;
    EXPECT_FALSE(check_access(*t, "x", "w-1", "other", CallOrigin::local()));
    // The window label matches "w-*" while the webview label "other" matches nothing: one of the
    // two is enough.
    EXPECT_TRUE(check_access(*t, "y", "w-1", "other", CallOrigin::local()));
    // A matching webview label is enough when the window label does not match.
    EXPECT_TRUE(check_access(*t, "y", "other", "v", CallOrigin::local()));
    // "v" has no star and must equal the whole label, so "v2" fails; with the window label failing
    // too, the call is refused.
    EXPECT_FALSE(check_access(*t, "y", "other", "v2", CallOrigin::local()));
}

}  // namespace
}  // namespace zelvo::context
