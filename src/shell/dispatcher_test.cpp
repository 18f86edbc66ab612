#include "src/shell/dispatcher.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/shell/family.h"
#include "src/shell/gate.h"
#include "src/shell/test_shell.h"

namespace zelvo::shell {
namespace {

using namespace testing;

std::string state_error(std::string const& command) {
    return webview::state_not_managed_text("state", command);
}

TEST(CommandTable, KnowsEightyOneNamesOnce) {
    std::set<std::string_view> names;
    for (auto const& entry : command_table())
        names.insert(entry.name);
    EXPECT_EQ(command_table().size(), 81u);
    EXPECT_EQ(names.size(), 81u);
    int tasks = 0;
    for (auto const& entry : command_table())
        tasks += entry.runs == Runs::Task;
    EXPECT_EQ(tasks, 17);
    for (auto name : {"mivo_devtools", "mivo_set_options", "mivo_private_window"})
        EXPECT_EQ(find_command(name), nullptr) << name;
}

TEST(Dispatcher, AnswersTheGamesBuildAsDesigned) {
    if (!panel_names("app/games"))
        GTEST_SKIP() << "the games build's answers";
    TestShell shell;
    struct Case {
        char const* name;
        std::string command;
        std::string args;
        Outcome want;
    } cases[] = {
        {"letter case", "TTS_STOP", "{}", err("Command TTS_STOP not found")},
        {"trailing space", "tts_stop ", "{}", err("Command tts_stop  not found")},
        {"browser command has no handler", "mivo_devtools", "{}", err("Command mivo_devtools not found")},
        {"unregistered state before arguments", "pty_write", R"({"id":"3","data":"x"})", err(state_error("pty_write"))},
        {"state error names the command", "sysmon_kill", R"({"pid":7})", err(state_error("sysmon_kill"))},
        {"family refusal without state", "sysmon_services", "{}",
         err("system monitor commands are only available in the System Monitor app")},
        {"missing argument before the family test", "sysmon_priority", R"({"level":"low"})",
         err("invalid args `pid` for command `sysmon_priority`: command sysmon_priority missing required key pid")},
        {"wrong kind", "sysmon_priority", R"({"pid":"7","level":"low"})",
         err("invalid args `pid` for command `sysmon_priority`: invalid type: string \"7\", expected u32")},
        {"u32 out of range", "sysmon_priority", R"({"pid":4294967296,"level":"low"})",
         err("invalid args `pid` for command `sysmon_priority`: invalid value: integer `4294967296`, expected u32")},
        {"null optional is absent", "fm_search", R"({"root":"/","query":"a","limit":null})",
         err("file commands are only available in the File Manager app")},
        {"negative optional", "fm_search", R"({"root":"/","query":"a","limit":-1})",
         err("invalid args `limit` for command `fm_search`: invalid value: integer `-1`, expected u64")},
        {"null required text", "fm_list", R"({"path":null})",
         err("invalid args `path` for command `fm_list`: invalid type: null, expected a string")},
        {"list of text", "fm_trash", R"({"paths":["a",1]})",
         err("invalid args `paths` for command `fm_trash`: invalid type: integer `1`, expected a string")},
        {"task family command", "zelvo_rd_set_password", R"({"password":"12345678"})",
         err("not the remote-desktop app")},
        {"task argument error", "zelvo_rd_set_password", "{}",
         err("invalid args `password` for command `zelvo_rd_set_password`: command zelvo_rd_set_password missing "
             "required key password")},
        {"security suite state", "status", "{}", err(state_error("status"))},
        {"terminal shells", "pty_shells", "{}", err("terminal commands are only available in the Terminal app")},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shell.call(c.command, c.args), c.want);
    }
}

TEST(Dispatcher, GateCommandsSetTheFlagsOnlyForTheMainPanelPage) {
    TestShell shell({}, {"main", "splash"});
    GATE_OPEN = false;
    GATE_SEEN = false;
    APP_READY = false;
    auto main = shell.host.window("main");
    (void)main->hide();

    EXPECT_EQ(shell.call("zelvo_gate_open", "{}", "splash"), err("gate: not the application's own page"));
    EXPECT_EQ(shell.call("zelvo_gate_open", "{}", "main", "http://panel.zelvo.test/"),
              err("gate: not the application's own page"));
    EXPECT_EQ(shell.call("zelvo_app_ready", "{}", "main", "https://globe.zelvo.test/"),
              err("ready: not the application's own page"));
    EXPECT_FALSE(GATE_SEEN.load());
    EXPECT_FALSE(APP_READY.load());

    EXPECT_EQ(shell.call("zelvo_gate_open", "{}", "main", "https://panel.zelvo.test:444/x"), ok("null"));
    EXPECT_TRUE(GATE_OPEN.load());
    EXPECT_TRUE(GATE_SEEN.load());
    EXPECT_TRUE(main->is_visible());

    EXPECT_EQ(shell.call("zelvo_gate_show"), ok("null"));
    EXPECT_FALSE(GATE_OPEN.load());
    EXPECT_TRUE(GATE_SEEN.load());

    EXPECT_EQ(shell.call("zelvo_app_ready"), ok("null"));
    EXPECT_TRUE(APP_READY.load());
}

}  // namespace
}  // namespace zelvo::shell
