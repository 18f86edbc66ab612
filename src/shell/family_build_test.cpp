// Linked into a test binary per build (games and each tool family): what a
// tool command answers depends on the panel address the build links.
#include <gtest/gtest.h>

#include "src/shell/dispatcher.h"
#include "src/shell/family.h"
#include "src/shell/family_states.h"
#include "src/shell/test_shell.h"

namespace zelvo::shell {
namespace {

std::string state_error(std::string const& command) { return webview::state_not_managed_text("state", command); }

TEST(FamilyBuild, StateAndSwitchFollowThePanelAddress) {
    testing::TestShell shell(register_family_states, {"main"}, "https://panel.zelvo.test/");
    struct Case {
        char const* family;  // the needle that switches it on
        char const* command;
        char const* args;
        std::string off;  // the answer in every other build
        std::string on;   // the answer in the family's own build
    } const cases[] = {
        {"app/terminal", "pty_write", R"({"id":1,"data":"ls"})", state_error("pty_write"), "no such terminal"},
        {"app/terminal", "pty_resize", R"({"id":7,"cols":80,"rows":24})", state_error("pty_resize"),
         "no such terminal"},
        // With the state registered, the arguments are read before the switch.
        {"app/terminal", "pty_resize", R"({"id":1,"cols":"80","rows":24})", state_error("pty_resize"),
         "invalid args `cols` for command `pty_resize`: invalid type: string \"80\", expected u16"},
        {"app/system-monitor", "sysmon_priority", R"({"pid":4,"level":"low"})",
         "system monitor commands are only available in the System Monitor app", "not allowed"},
        {"app/security-suite", "av_scan", R"({"mode":"Quick"})", state_error("av_scan"), "unknown scan mode"},
        {"app/security-suite", "av_quarantine_delete", R"({"name":"x"})", state_error("av_quarantine_delete"),
         "not quarantined"},
        {"app/security-suite", "shield_add", "{}", state_error("shield_add"),
         "invalid args `folder` for command `shield_add`: command shield_add missing required key folder"},
        {"app/file-manager", "fm_props", R"({"path":"/no/such/item"})",
         "file commands are only available in the File Manager app", "not found"},
        {"app/remote-desktop", "zelvo_rd_set_password", R"({"password":"short"})", "not the remote-desktop app",
         "bad password"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.command);
        auto got = shell.call(c.command, c.args);
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.text, panel_names(c.family) ? c.on : c.off);
    }
    // The terminal's list has no state: only the switch stands before it.
    auto shells = shell.call("pty_shells");
    EXPECT_EQ(shells.ok, panel_names("app/terminal"));
    if (!shells.ok) {
        EXPECT_EQ(shells.text, "terminal commands are only available in the Terminal app");
    }

    bool const monitor = panel_names("app/system-monitor");
    // An id no process can have, so the monitor build ends nothing real.
    auto const kill = shell.call("sysmon_kill", R"({"pid":4294967295})");
    EXPECT_EQ(kill.text, monitor ? R"({"asked":1,"ended":0})" : state_error("sysmon_kill"));
    auto const snapshot = shell.call("sysmon_snapshot", "{}");
    EXPECT_EQ(snapshot.ok, monitor);
    if (!monitor) {
        EXPECT_EQ(snapshot.text, state_error("sysmon_snapshot"));
    }
}

// "docs\u0000/sub" would reach the OS as "docs": refused while the arguments
// are read, in every build, before the switch and before any work.
TEST(FamilyBuild, PathsAndChildArgumentsWithANulAreRefused) {
    testing::TestShell shell(register_family_states, {"main"}, "https://panel.zelvo.test/");
    std::string const einval = "Invalid argument (os error 22)";
    struct Case {
        char const* family;
        char const* command;
        char const* args;
        std::string off;  // where the family's state is not registered, that comes first
    } const cases[] = {
        {"app/file-manager", "fm_list", R"({"path":"docs\u0000/sub"})", einval},
        {"app/file-manager", "fm_rename", R"({"path":"a","name":"b\u0000"})", einval},
        {"app/file-manager", "fm_move", R"({"sources":["a","b\u0000c"],"dest":"d"})", einval},
        {"app/file-manager", "fm_trash", R"({"paths":["\u0000"]})", einval},
        {"app/file-manager", "fm_search", R"({"root":"/\u0000x","query":"a"})", einval},
        {"app/system-monitor", "sysmon_run", R"({"cmd":"notepad\u0000 x"})", einval},
        {"app/terminal", "pty_spawn", R"({"cwd":"C:\\\u0000"})", state_error("pty_spawn")},
        {"app/security-suite", "usb_scan", R"({"path":"E:\u0000"})", state_error("usb_scan")},
        {"app/security-suite", "fw_set_rule", R"({"name":"r\u0000","action":"allow"})", state_error("fw_set_rule")},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.command);
        auto got = shell.call(c.command, c.args);
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.text, panel_names(c.family) ? einval : c.off);
    }
    // A NUL in a text that reaches no OS call is the family's to judge.
    auto query = shell.call("fm_search", R"({"root":"/no/such/root","query":"a\u0000"})");
    EXPECT_EQ(query.text, panel_names("app/file-manager") ? R"({"complete":true,"entries":[]})"
                                                          : "file commands are only available in the File Manager app");
    // A NUL in the password is the password check's to refuse.
    auto password = shell.call("zelvo_rd_set_password", R"({"password":"secret\u0000secret"})");
    EXPECT_EQ(password.text, panel_names("app/remote-desktop") ? "bad password" : "not the remote-desktop app");
}

}  // namespace
}  // namespace zelvo::shell
