// The system-monitor commands on Linux's own sources: real processes and
// their /proc entries, and the tools and folders the lists come from.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/process.h"
#include "src/system_monitor/monitor_test_util.h"
#include "tests/kit/kit.h"

namespace zelvo::shell {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using system_monitor::testing::MonitorShell;
using system_monitor::testing::row_of;
using testing::err;
using testing::ok;
using testing::ok_null;
using testing::ScopedEnv;

process::ChildProcess spawn(std::vector<std::string> argv) {
    process::Command c{.program = argv.front(), .args = {argv.begin() + 1, argv.end()}};
    c.out = process::Stream::Discard;
    auto child = process::ChildProcess::spawn(c);
    EXPECT_TRUE(child) << child.error().message;
    return std::move(*child);
}

TEST(SysmonProcesses, TheShellsParentIsListed) {
    MonitorShell m;
    auto const list = m.answer("sysmon_processes");
    EXPECT_EQ(row_of(list, ::getpid())["ppid"], ::getppid());
    EXPECT_TRUE(row_of(list, ::getppid()).is_object());
}

TEST(SysmonProcesses, AProcessStartedLaterHasItsCommandLine) {
    MonitorShell m;
    // Started after the shell built its first table, so the row appears only if the command
    // refreshes the table itself.
    auto sleeper = spawn({"sleep", "61.5"});
    auto const row = row_of(m.answer("sysmon_processes"), sleeper.pid());
    ASSERT_TRUE(row.is_object());
    EXPECT_EQ(row["cmd"], "sleep 61.5");
    EXPECT_EQ(row["ppid"], ::getpid());
    EXPECT_EQ(row["status"], "sleeping");
}

TEST(SysmonKill, EndsARealTree) {
    MonitorShell m;
    // The shell starts a subshell and a sleep in the background, then becomes a sleep itself
    // through exec, keeping its pid. With the sleep that the subshell waits for, the tree has four
    // processes.
    auto root = spawn({"/bin/sh", "-c", "(sleep 60 & wait) & sleep 60 & exec sleep 60"});
    // Wait until the whole tree exists.
    for (int i = 0; i < 500; ++i) {
        auto const list = m.answer("sysmon_processes");
        int count = 0;
        for (auto const& row : list["processes"])
            count += row["ppid"] == root.pid();
        // Two children of the root: the subshell and the background sleep. The subshell's own
        // sleep has the subshell as its parent, so this count cannot see it and the pause below
        // allows for it.
        if (count == 2)
            break;
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(50ms);  // the subshell's own sleep
    EXPECT_EQ(m.call("sysmon_kill", R"({"pid":)" + std::to_string(root.pid()) + R"(,"tree":true})"),
              ok(R"({"asked":4,"ended":4})"));
    EXPECT_EQ(root.wait(5s)->signal, SIGKILL);

    // Without "tree", only the named process: its child lives on, and is
    // ended here so that no sleep outlives the test.
    test::TempDir dir;
    auto const child_pid = dir / "child";
    // `$!` is the background sleep's pid, handed to the test through the file; exec keeps the
    // parent's pid the one that spawn() returned.
    auto parent = spawn({"/bin/sh", "-c", "sleep 60 & echo $! > '" + child_pid.string() + "'; exec sleep 60"});
    std::string written;
    // The file exists before its text does, so the loop waits for the newline that echo writes
    // after the number.
    for (int i = 0; i < 500 && !written.ends_with('\n'); ++i) {
        std::this_thread::sleep_for(10ms);
        if (std::filesystem::exists(child_pid))
            written = test::read_file(child_pid);
    }
    ASSERT_TRUE(written.ends_with('\n'));
    pid_t const child = std::stoi(written);
    std::this_thread::sleep_for(100ms);  // the parent's exec
    EXPECT_EQ(m.call("sysmon_kill", R"({"pid":)" + std::to_string(parent.pid()) + "}"), ok(R"({"asked":1,"ended":1})"));
    EXPECT_EQ(parent.wait(5s)->signal, SIGKILL);
    // Signal 0 is not delivered; it only tests that the process exists.
    EXPECT_EQ(::kill(child, 0), 0) << "the child was ended with its parent";
    ::kill(child, SIGKILL);
}

TEST(SysmonPriority, ARealChildGetsItsNiceValue) {
    MonitorShell m;
    auto child = spawn({"sleep", "60"});
    std::string const pid = std::to_string(child.pid());
    EXPECT_EQ(m.call("sysmon_priority", R"({"pid":)" + pid + R"(,"level":"efficiency"})"), ok_null());
    auto stat = test::read_file("/proc/" + pid + "/stat");
    // The program name stands in parentheses and may hold blanks or parentheses, so the split
    // starts after the last one. The first word there is field 3, so index 16 is field 19, the
    // nice value.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> w{std::istream_iterator<std::string>(rest), {}};
    EXPECT_EQ(w.at(16), "19");
    child.kill();
    EXPECT_EQ(m.call("sysmon_priority", R"({"pid":)" + pid + R"(,"level":"low"})"),
              err("could not change the priority (more rights needed)"));
}

TEST(SysmonRun, StartsTheWordsWithoutAShell) {
    MonitorShell m;
    test::TempDir dir;
    auto const done = dir / "done";
    // The outer blanks are trimmed and the quotes taken off by the command itself, since no shell
    // is there to do it.
    EXPECT_EQ(m.call("sysmon_run", json{{"cmd", "  touch '" + done.string() + "'  "}}.dump()), ok_null());
    for (int i = 0; i < 500 && !std::filesystem::exists(done); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(std::filesystem::exists(done));
    // A shell would have started and failed later; here the missing program fails the call itself.
    EXPECT_EQ(m.call("sysmon_run", R"({"cmd":"no-such-program-here"})"), err("No such file or directory (os error 2)"));
}

TEST(SysmonLists, ServicesStartupAndWindows) {
    MonitorShell m;
    test::FakeProgram systemctl("systemctl", {.stdout_text = "cron.service loaded active running Regular jobs\n"});
    EXPECT_EQ(m.call("sysmon_services"),
              ok(R"({"services":[{"DisplayName":"Regular jobs","Name":"cron","StartType":"Manual","Status":"Running"}]})"));

    test::TempDir dir;
    test::write_file(dir / "config/autostart/a.desktop", "[Desktop Entry]\nName=A\nExec=a --tray\n");
    // Both autostart roots point into the temporary folder, the second at a path that does not
    // exist, so the machine's own entries cannot add to the count of one.
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    ScopedEnv dirs("XDG_CONFIG_DIRS", (dir / "none").string());
    auto const startup = m.answer("sysmon_startup");
    ASSERT_EQ(startup["startup"].size(), 1u);
    EXPECT_EQ(startup["startup"][0]["Command"], "a --tray");
    EXPECT_EQ(startup["startup"][0]["Location"], (dir / "config/autostart").string());

    // Without a display the list is empty, yet the call still succeeds.
    ScopedEnv display("DISPLAY", std::nullopt);
    EXPECT_EQ(m.call("sysmon_app_windows"), ok(R"({"pids":[]})"));
}

TEST(SysmonSnapshot, TheLoopbackIsVirtual) {
    MonitorShell m;
    auto const snapshot = m.answer("sysmon_snapshot");
    bool loopback = false;
    for (auto const& row : snapshot["networks"])
        loopback = loopback || (row["name"] == "lo" && row["virtual"] == true);
    EXPECT_TRUE(loopback);
}

TEST(SysmonGpus, FirstCallBeforeThePassThenThePicture) {
    MonitorShell m;
    // The 0.3-second sleep keeps the first pass unfinished while the first call is answered. The
    // `pmon` query prints nothing; other queries get one card, whose index 0 becomes `nv0` and
    // whose third value, 35, becomes `util`.
    test::FakeProgram smi("nvidia-smi", {.script = "sleep 0.3; case \"$1\" in pmon) ;; *) "
                                                   "echo '0, RTX 3060, 35, 1024, 12288, 54, 535.54, 00000000:01:00.0';; esac"});
    EXPECT_EQ(m.call("sysmon_gpus"), ok(R"({"gpus":[],"procs":{}})"));
    json picture;
    // `t` is absent from the empty picture, so its presence shows that a pass has ended.
    for (int i = 0; i < 500 && !picture.contains("t"); ++i) {
        std::this_thread::sleep_for(10ms);
        picture = m.answer("sysmon_gpus");
    }
    ASSERT_TRUE(picture.contains("t"));
    EXPECT_EQ(picture["gpus"].at(0)["id"], "nv0");
    EXPECT_EQ(picture["gpus"].at(0)["util"], 35.0);
}

TEST(SysmonGpus, TheShellEndsWithoutWaitingForAHungTool) {
    test::TempDir dir;
    auto const pid_file = dir / "smi.pid";
    // exec keeps the pid that `$$` wrote, so the file names the sleeping tool itself.
    test::FakeProgram smi("nvidia-smi", {.script = "echo $$ > '" + pid_file.string() + "'; exec sleep 60"});
    std::error_code ec;
    {
        MonitorShell m;
        EXPECT_EQ(m.call("sysmon_gpus"), ok(R"({"gpus":[],"procs":{}})"));
        auto written = [&] { return std::filesystem::exists(pid_file, ec) && std::filesystem::file_size(pid_file, ec) > 1; };
        for (int i = 0; i < 500 && !written(); ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(written());
    }
    // The App and its sampler are gone; the pass's tool still runs, so the
    // end did not wait for it. Once it ends, the let-go thread reaps it.
    auto const pid = std::stoi(test::read_file(pid_file));
    auto const stat = test::read_file("/proc/" + std::to_string(pid) + "/stat");
    ASSERT_FALSE(stat.empty());
    // The letter after the name is the state; `Z` would be a tool that had already ended and was
    // only waiting to be reaped.
    EXPECT_NE(stat.substr(stat.rfind(')') + 2, 1), "Z");
    ::kill(pid, SIGKILL);
    // A zombie keeps its /proc entry, so the entry goes away only after the tool has been reaped.
    for (int i = 0; i < 500 && std::filesystem::exists("/proc/" + std::to_string(pid)); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

}  // namespace
}  // namespace zelvo::shell
