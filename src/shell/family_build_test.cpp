// Runs in every build variant (games, terminal, system monitor): what a tool
// command answers depends on the panel address the build was configured with.
#include <gtest/gtest.h>

#include "src/shell/dispatcher.h"
#include "src/shell/family.h"
#include "src/shell/family_states.h"
#include "src/shell/test_shell.h"

namespace zelvo::shell {
namespace {

TEST(FamilyBuild, StateAndSwitchFollowThePanelAddress) {
    testing::TestShell shell(register_family_states, {"main"}, "https://panel.zelvo.test/");
    auto call = [&](std::string command, std::string args) { return shell.call(std::move(command), std::move(args)); };

    bool terminal = panel_names("app/terminal");
    bool monitor = panel_names("app/system-monitor");
    auto state_error = [](std::string const& c) { return webview::state_not_managed_text("state", c); };
    auto not_built = [](std::string const& c) { return c + ": not available in this build"; };

    EXPECT_EQ(call("pty_write", R"({"id":1,"data":"ls"})").text,
              terminal ? not_built("pty_write") : state_error("pty_write"));
    EXPECT_EQ(call("pty_shells", "{}").text,
              terminal ? not_built("pty_shells") : "terminal commands are only available in the Terminal app");
    // With the state registered, the arguments are read before the switch.
    EXPECT_EQ(call("pty_resize", R"({"id":1,"cols":"80","rows":24})").text,
              terminal ? "invalid args `cols` for command `pty_resize`: invalid type: string \"80\", expected u16"
                       : state_error("pty_resize"));

    // An id no process can have, so the monitor build ends nothing real.
    EXPECT_EQ(call("sysmon_kill", R"({"pid":4294967295})").text,
              monitor ? R"({"asked":1,"ended":0})" : state_error("sysmon_kill"));
    EXPECT_EQ(call("sysmon_priority", R"({"pid":4,"level":"low"})").text,
              monitor ? "not allowed" : "system monitor commands are only available in the System Monitor app");
    auto const snapshot = call("sysmon_snapshot", "{}");
    EXPECT_EQ(snapshot.ok, monitor);
    if (!monitor) {
        EXPECT_EQ(snapshot.text, state_error("sysmon_snapshot"));
    }

    // No build registers the security suite's state.
    EXPECT_EQ(call("av_scan", R"({"mode":"quick"})").text, state_error("av_scan"));
    EXPECT_EQ(call("fm_list", R"({"path":"/"})").text, "file commands are only available in the File Manager app");
}

}  // namespace
}  // namespace zelvo::shell
