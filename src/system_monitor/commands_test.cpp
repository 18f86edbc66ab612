// The system-monitor commands through the dispatcher, in the build that
// switches them on.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/process.h"
#include "src/shell/family_states.h"
#include "src/shell/test_shell.h"
#include "src/system_monitor/state.h"
#include "tests/kit/kit.h"

namespace zelvo::shell {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::err;
using testing::ok;
using testing::ok_null;
using testing::ScopedEnv;

struct MonitorShell {
    testing::TestShell shell{register_family_states};
    webview::Outcome call(std::string command, std::string args = "{}") {
        return shell.call(std::move(command), std::move(args));
    }
    json answer(std::string command, std::string args = "{}") {
        auto o = call(command, std::move(args));
        EXPECT_TRUE(o.ok) << command << ": " << o.text;
        return o.ok ? json::parse(o.text) : json();
    }
};

process::ChildProcess spawn(std::vector<std::string> argv) {
    process::Command c{.program = argv.front(), .args = {argv.begin() + 1, argv.end()}};
    c.out = process::Stream::Discard;
    auto child = process::ChildProcess::spawn(c);
    EXPECT_TRUE(child) << child.error().message;
    return std::move(*child);
}

json row_of(json const& list, std::uint32_t pid) {
    for (auto const& row : list["processes"])
        if (row["pid"] == pid)
            return row;
    return nullptr;
}

TEST(SysmonProcesses, ListsTheShellWithItsParentAndEveryKey) {
    MonitorShell m;
    auto const list = m.answer("sysmon_processes");
    EXPECT_EQ(list["self"], ::getpid());
    auto const self = row_of(list, ::getpid());
    ASSERT_TRUE(self.is_object());
    EXPECT_EQ(self["ppid"], ::getppid());
    EXPECT_TRUE(row_of(list, ::getppid()).is_object());
    std::vector<std::string> keys;
    for (auto const& [key, value] : self.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"cmd", "cpu", "exe", "mem", "name", "pid", "ppid", "read", "run",
                                              "start", "status", "user", "vmem", "written"}));
    EXPECT_FALSE(self["cmd"].get<std::string>().empty());
    EXPECT_TRUE(self["user"].is_string());
}

TEST(SysmonProcesses, AProcessStartedLaterHasItsCommandLine) {
    MonitorShell m;
    auto sleeper = spawn({"sleep", "61.5"});
    auto const row = row_of(m.answer("sysmon_processes"), sleeper.pid());
    ASSERT_TRUE(row.is_object());
    EXPECT_EQ(row["cmd"], "sleep 61.5");
    EXPECT_EQ(row["ppid"], ::getpid());
    EXPECT_EQ(row["status"], "sleeping");
}

TEST(SysmonKill, ProtectedTargetsAndArguments) {
    MonitorShell m;
    std::string const refusal = "this process cannot be ended";
    struct {
        std::string args;
        webview::Outcome want;
    } const cases[] = {
        {R"({"pid":4})", err(refusal)},
        {R"({"pid":0,"tree":true})", err(refusal)},
        {R"({"pid":)" + std::to_string(::getpid()) + "}", err(refusal)},
        {R"({"pid":)" + std::to_string(::getppid()) + R"(,"tree":null})", err(refusal)},
        {R"({"pid":4294967295,"tree":true})", ok(R"({"asked":1,"ended":0})")},
        {R"({"pid":"12"})", err("invalid args `pid` for command `sysmon_kill`: invalid type: string \"12\", expected u32")},
        {R"({"pid":12,"tree":1})",
         err("invalid args `tree` for command `sysmon_kill`: invalid type: integer `1`, expected a boolean")},
        {"{}", err("invalid args `pid` for command `sysmon_kill`: command sysmon_kill missing required key pid")},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(m.call("sysmon_kill", c.args), c.want);
    }
}

TEST(SysmonKill, EndsARealTree) {
    MonitorShell m;
    auto root = spawn({"/bin/sh", "-c", "(sleep 60 & wait) & sleep 60 & exec sleep 60"});
    // Wait until the whole tree exists.
    for (int i = 0; i < 500; ++i) {
        auto const list = m.answer("sysmon_processes");
        int count = 0;
        for (auto const& row : list["processes"])
            count += row["ppid"] == root.pid();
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
    auto parent = spawn({"/bin/sh", "-c", "sleep 60 & echo $! > '" + child_pid.string() + "'; exec sleep 60"});
    std::string written;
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
    EXPECT_EQ(::kill(child, 0), 0) << "the child was ended with its parent";
    ::kill(child, SIGKILL);
}

TEST(SysmonPriority, RefusalsAndARealChild) {
    MonitorShell m;
    EXPECT_EQ(m.call("sysmon_priority", R"({"pid":4,"level":"low"})"), err("not allowed"));
    EXPECT_EQ(m.call("sysmon_priority", R"({"pid":)" + std::to_string(::getpid()) + R"(,"level":"low"})"),
              err("not allowed"));
    EXPECT_EQ(m.call("sysmon_priority", R"({"pid":9})"),
              err("invalid args `level` for command `sysmon_priority`: command sysmon_priority missing required key level"));

    auto child = spawn({"sleep", "60"});
    std::string const pid = std::to_string(child.pid());
    EXPECT_EQ(m.call("sysmon_priority", R"({"pid":)" + pid + R"(,"level":"efficiency"})"), ok_null());
    auto stat = test::read_file("/proc/" + pid + "/stat");
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> w{std::istream_iterator<std::string>(rest), {}};
    EXPECT_EQ(w.at(16), "19");
    child.kill();
    EXPECT_EQ(m.call("sysmon_priority", R"({"pid":)" + pid + R"(,"level":"low"})"),
              err("could not change the priority (more rights needed)"));
}

TEST(SysmonRun, EmptyCommandsAndAStart) {
    MonitorShell m;
    EXPECT_EQ(m.call("sysmon_run", R"({"cmd":""})"), err("empty"));
    EXPECT_EQ(m.call("sysmon_run", R"({"cmd":" \t\u3000 "})"), err("empty"));
    EXPECT_EQ(m.call("sysmon_run", "{}"),
              err("invalid args `cmd` for command `sysmon_run`: command sysmon_run missing required key cmd"));
    test::TempDir dir;
    auto const done = dir / "done";
    EXPECT_EQ(m.call("sysmon_run", json{{"cmd", "  touch '" + done.string() + "'  "}}.dump()), ok_null());
    for (int i = 0; i < 500 && !std::filesystem::exists(done); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(std::filesystem::exists(done));
    EXPECT_EQ(m.call("sysmon_run", R"({"cmd":"no-such-program-here"})"), err("No such file or directory (os error 2)"));
}

TEST(SysmonLists, ServicesStartupAndWindows) {
    MonitorShell m;
    test::FakeProgram systemctl("systemctl", {.stdout_text = "cron.service loaded active running Regular jobs\n"});
    EXPECT_EQ(m.call("sysmon_services"),
              ok(R"({"services":[{"DisplayName":"Regular jobs","Name":"cron","StartType":"Manual","Status":"Running"}]})"));

    test::TempDir dir;
    test::write_file(dir / "config/autostart/a.desktop", "[Desktop Entry]\nName=A\nExec=a --tray\n");
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    ScopedEnv dirs("XDG_CONFIG_DIRS", (dir / "none").string());
    auto const startup = m.answer("sysmon_startup");
    ASSERT_EQ(startup["startup"].size(), 1u);
    EXPECT_EQ(startup["startup"][0]["Command"], "a --tray");
    EXPECT_EQ(startup["startup"][0]["Location"], (dir / "config/autostart").string());

    ScopedEnv display("DISPLAY", std::nullopt);
    EXPECT_EQ(m.call("sysmon_app_windows"), ok(R"({"pids":[]})"));
}

TEST(SysmonSnapshot, WholeMachineOnThisComputer) {
    MonitorShell m;
    auto const first = m.answer("sysmon_snapshot");
    std::vector<std::string> keys;
    for (auto const& [key, value] : first.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"cpu", "disks", "load", "memory", "networks", "os", "processes", "temps"}));
    EXPECT_GT(first["processes"].get<std::size_t>(), 1u);
    EXPECT_EQ(first["cpu"]["logical"], first["cpu"]["cores"].size());
    EXPECT_GT(first["memory"]["total"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(first["load"].size(), 3u);
    EXPECT_GT(first["os"]["uptime"].get<std::uint64_t>(), 0u);
    bool loopback = false;
    for (auto const& row : first["networks"])
        loopback = loopback || (row["name"] == "lo" && row["virtual"] == true);
    EXPECT_TRUE(loopback);
    // Right after: every rate is measured over at least a millisecond.
    auto const second = m.answer("sysmon_snapshot");
    EXPECT_EQ(second["networks"].size(), first["networks"].size());
    EXPECT_EQ(second["disks"].size(), first["disks"].size());
}

TEST(SysmonGpus, FirstCallBeforeThePassThenThePicture) {
    MonitorShell m;
    test::FakeProgram smi("nvidia-smi", {.script = "sleep 0.3; case \"$1\" in pmon) ;; *) "
                                                   "echo '0, RTX 3060, 35, 1024, 12288, 54, 535.54, 00000000:01:00.0';; esac"});
    EXPECT_EQ(m.call("sysmon_gpus"), ok(R"({"gpus":[],"procs":{}})"));
    json picture;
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
    EXPECT_NE(stat.substr(stat.rfind(')') + 2, 1), "Z");
    ::kill(pid, SIGKILL);
    for (int i = 0; i < 500 && std::filesystem::exists("/proc/" + std::to_string(pid)); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

TEST(SysmonState, BrokenLockAnswersBusy) {
    MonitorShell m;
    auto slot = *m.shell.host.app().state<system_monitor::SystemMonitorSlot>("test");
    slot->lock()->poison();
    EXPECT_EQ(m.call("sysmon_processes"), err("busy"));
    EXPECT_EQ(m.call("sysmon_kill", R"({"pid":4294967295})"), err("busy"));
    EXPECT_EQ(m.call("sysmon_snapshot"), err("busy"));
    // The GPU list only wanted the memory total: it goes on with 0.
    EXPECT_TRUE(m.call("sysmon_gpus").ok);
    // The protection test comes after the lock, so a broken lock wins.
    EXPECT_EQ(m.call("sysmon_kill", R"({"pid":4})"), err("busy"));
}

}  // namespace
}  // namespace zelvo::shell
