// The system-monitor commands on Windows' own sources: real children in the
// process table, ended through wine's taskkill and started through its cmd;
// PowerShell, a stub under wine, is a fake with a canned answer.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/process.h"
#include "base/utf8_path.h"
#include "src/system_monitor/monitor_test_util.h"
#include "system-monitor/src/windows_tools.h"
#include "system-monitor/system_monitor.h"
#include "tests/kit/kit.h"
#include "tests/kit/windows/kit.h"

namespace zelvo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using system_monitor::testing::MonitorShell;
using system_monitor::testing::row_of;
using testing::err;
using testing::ok;
using testing::ok_null;
using Calls = std::vector<std::vector<std::string>>;

process::ChildProcess spawn(std::string program, std::vector<std::string> args) {
    auto child = process::ChildProcess::spawn(
        {.program = std::move(program), .args = std::move(args), .out = process::Stream::Discard, .hidden = true});
    EXPECT_TRUE(child) << child.error().message;
    return std::move(*child);
}

process::ChildProcess sleeper() { return spawn(path_utf8(test::win_child()), {"sleep", "60000"}); }

// `rest` goes before the closing brace and so brings its own comma: pid 12 with `,"tree":true`
// gives {"pid":12,"tree":true}.
std::string pid_args(int pid, std::string rest = "") { return R"({"pid":)" + std::to_string(pid) + rest + "}"; }

// The processes whose parent is `pid`, once there are `count` of them.
std::vector<std::uint32_t> children_of(MonitorShell& m, int pid, std::size_t count) {
    // Looks up to 500 times, 20 ms apart, and returns what the last look found, which may be fewer
    // than `count`; callers test the size.
    std::vector<std::uint32_t> found;
    for (int i = 0; i < 500 && found.size() < count; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(20ms);
        // Each look starts afresh, or a child seen twice would count twice.
        found.clear();
        auto const list = m.answer("sysmon_processes");
        for (auto const& row : list["processes"])
            if (row["ppid"] == pid)
                found.push_back(row["pid"]);
    }
    return found;
}

TEST(WindowsSysmonProcesses, AChildStartedLaterHasItsProgramAndParent) {
    MonitorShell m;
    auto child = sleeper();
    // The child was started after the shell's first table, so the command has to refresh the table
    // to find it.
    auto const row = row_of(m.answer("sysmon_processes"), static_cast<std::uint32_t>(child.pid()));
    ASSERT_TRUE(row.is_object());
    EXPECT_EQ(row["ppid"], system_monitor::own_pid());
    EXPECT_EQ(row["name"], "zelvo_win_child.exe");
    EXPECT_EQ(row["exe"], path_utf8(test::win_child()));
    EXPECT_TRUE(row["cmd"].get<std::string>().ends_with("zelvo_win_child.exe sleep 60000")) << row["cmd"];
}

// cmd waits for the child it runs: a tree of two.
TEST(WindowsSysmonKill, EndsATreeOrOnlyTheNamedProcess) {
    MonitorShell m;
    std::string const child = path_utf8(test::win_child());
    auto tree = spawn("cmd", {"/c", child, "sleep", "60000"});
    // Killing before cmd has started its child would find a tree of one, so the child is waited
    // for first.
    ASSERT_EQ(children_of(m, tree.pid(), 1).size(), 1u);
    EXPECT_EQ(m.call("sysmon_kill", pid_args(tree.pid(), R"(,"tree":true)")), ok(R"({"asked":2,"ended":2})"));
    auto ended = tree.wait(10s);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(ended->timed_out);

    auto parent = spawn("cmd", {"/c", child, "sleep", "60000"});
    // The child's pid is taken while its parent still runs, because it is needed after the parent
    // has ended.
    auto const below = children_of(m, parent.pid(), 1);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(m.call("sysmon_kill", pid_args(parent.pid())), ok(R"({"asked":1,"ended":1})"));
    // Not waited for: the runner ends what is left of a child it has waited for.
    EXPECT_TRUE(parent.ended_within(10s));
    auto const list = m.answer("sysmon_processes");
    EXPECT_TRUE(row_of(list, below[0]).is_object()) << "the child was ended with its parent";
    // Also keeps the child from outliving the test.
    EXPECT_EQ(m.call("sysmon_kill", pid_args(below[0])), ok(R"({"asked":1,"ended":1})"));
}

TEST(WindowsSysmonPriority, TheChangeIsPowerShellsScriptAndItsOkCounts) {
    MonitorShell m;
    // The fake stands in for PowerShell, so no priority really changes; its `ok` line is what the
    // command takes as success.
    test::FakeProgram powershell("powershell", {.stdout_text = "ok\r\n"});
    auto child = sleeper();
    auto const pid = static_cast<std::uint32_t>(child.pid());
    EXPECT_EQ(m.call("sysmon_priority", pid_args(child.pid(), R"(,"level":"efficiency")")), ok_null());
    // Now there is no `ok` and the exit code is 1: the page gets the general refusal, not
    // PowerShell's own text.
    powershell.set({.stderr_text = "Cannot find a process\r\n", .exit_code = 1});
    EXPECT_EQ(m.call("sysmon_priority", pid_args(child.pid(), R"(,"level":"above")")),
              err("could not change the priority (more rights needed)"));
    std::vector<std::string> const args{"-NoProfile", "-NonInteractive", "-Command"};
    auto script = [&](system_monitor::PriorityClass c) {
        auto call = args;
        call.push_back(system_monitor::windows::priority_script(pid, c));
        return call;
    };
    // Two calls, in order: `efficiency` maps to Idle and `above` to AboveNormal. The failed call
    // is recorded too.
    EXPECT_EQ(powershell.calls(), (Calls{script(system_monitor::PriorityClass::Idle),
                                         script(system_monitor::PriorityClass::AboveNormal)}));
}

TEST(WindowsSysmonRun, StartsTheProgramWithItsParameters) {
    MonitorShell m;
    test::TempDir dir;
    // A folder with non-ASCII letters shows that the path survives the way from the page's UTF-8
    // text to the started program.
    fs::path const program = dir.path() / L"\u0628\u0627\u0632\u06cc" / L"tool.exe";
    fs::create_directories(program.parent_path());
    fs::copy_file(test::win_child(), program);
    fs::path const record = dir.path() / L"record.txt";
    // The quotes keep each path one parameter, and the blanks at both ends must be trimmed away.
    std::string const line = "  \"" + path_utf8(program) + "\" record \"" + path_utf8(record) + "\" ZELVO_UNSET_HERE a  ";
    EXPECT_EQ(m.call("sysmon_run", json{{"cmd", line}}.dump()), ok_null());
    std::string text;
    // The call does not wait for the program, and the record may be seen half written, so the loop
    // waits for the last parameter's line, for about ten seconds at most.
    for (int i = 0; i < 400 && !text.ends_with("a\n"); ++i) {
        std::this_thread::sleep_for(25ms);
        std::error_code ec;
        if (fs::exists(record, ec))
            text = test::read_file(record);
    }
    // `<unset>` is the helper's line for ZELVO_UNSET_HERE, and `a` is the last parameter, free of
    // the trailing blanks.
    EXPECT_TRUE(text.ends_with("\n<unset>\na\n")) << text;
}

TEST(WindowsSysmonLists, PowerShellsAnswerReachesThePage) {
    MonitorShell m;
    // The answer starts with a UTF-8 byte order mark and ends in CRLF; neither may stop the JSON
    // from being read.
    test::FakeProgram powershell(
        "powershell",
        {.stdout_text = "\xEF\xBB\xBF[{\"Name\":\"Spooler\",\"DisplayName\":\"Print Spooler\",\"Status\":\"Running\","
                        "\"StartType\":\"Automatic\"}]\r\n"});
    EXPECT_EQ(m.call("sysmon_services"),
              ok(R"({"services":[{"DisplayName":"Print Spooler","Name":"Spooler","StartType":"Automatic","Status":"Running"}]})"));
    powershell.set({.stdout_text = "[1234,56]\r\n"});
    EXPECT_EQ(m.call("sysmon_app_windows"), ok(R"({"pids":[1234,56]})"));
    // Output that is not JSON gives an empty list and not an error.
    powershell.set({.stdout_text = "not json", .exit_code = 1});
    EXPECT_EQ(m.call("sysmon_startup"), ok(R"({"startup":[]})"));
    namespace w = system_monitor::windows;
    // The calls are compared in the order made above; of the three, only the window list passes
    // -NonInteractive.
    EXPECT_EQ(powershell.calls(), (Calls{{"-NoProfile", "-Command", w::services_script()},
                                         {"-NoProfile", "-NonInteractive", "-Command", w::app_windows_script()},
                                         {"-NoProfile", "-Command", w::startup_script()}}));
}

}  // namespace
}  // namespace zelvo::shell
