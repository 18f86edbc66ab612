// The system-monitor commands through the dispatcher, in the build that
// switches them on: what holds on every system. The OS sides' own are in
// linux/ and windows/.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/system_monitor/monitor_test_util.h"
#include "src/system_monitor/state.h"

namespace zelvo::shell {
namespace {

using nlohmann::json;
using system_monitor::testing::MonitorShell;
using system_monitor::testing::row_of;
using testing::err;
using testing::ok;

TEST(SysmonProcesses, ListsTheShellWithEveryKey) {
    MonitorShell m;
    auto const list = m.answer("sysmon_processes");
    EXPECT_EQ(list["self"], system_monitor::own_pid());
    // The shell is certain to be running, so its own row is a dependable one to test.
    auto const self = row_of(list, system_monitor::own_pid());
    ASSERT_TRUE(self.is_object());
    // nlohmann's objects iterate in key order, so the expected list is alphabetical and a new key
    // belongs at its sorted place.
    std::vector<std::string> keys;
    for (auto const& [key, value] : self.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"cmd", "cpu", "exe", "mem", "name", "pid", "ppid", "read", "run",
                                              "start", "status", "user", "vmem", "written"}));
    EXPECT_FALSE(self["cmd"].get<std::string>().empty());
    EXPECT_TRUE(self["user"].is_string());
}

TEST(SysmonKill, ProtectedTargetsAndArguments) {
    MonitorShell m;
    auto const self = system_monitor::own_pid();
    std::string const refusal = "this process cannot be ended";
    struct Case {
        std::string args;
        webview::Outcome want;
    };
    // Bad arguments fail before the family check and the lock; protected pids fail before any
    // target is chosen. 4294967295 is the largest u32, so it parses, but it names no process: one
    // target, none ended.
    std::vector<Case> cases{
        {R"({"pid":4})", err(refusal)},
        {R"({"pid":0,"tree":true})", err(refusal)},
        {R"({"pid":)" + std::to_string(self) + "}", err(refusal)},
        {R"({"pid":4294967295,"tree":true})", ok(R"({"asked":1,"ended":0})")},
        {R"({"pid":"12"})", err("invalid args `pid` for command `sysmon_kill`: invalid type: string \"12\", expected u32")},
        {R"({"pid":12,"tree":1})",
         err("invalid args `tree` for command `sysmon_kill`: invalid type: integer `1`, expected a boolean")},
        {"{}", err("invalid args `pid` for command `sysmon_kill`: command sysmon_kill missing required key pid")},
    };
    // The shell's parent, as the table has it (under wine it has none).
    auto const parent = row_of(m.answer("sysmon_processes"), self)["ppid"];
    // With no parent in the table there is no pid to try. A null `tree` passes as an optional
    // argument, so the refusal comes from the protection test and not from the argument.
    if (!parent.is_null())
        cases.push_back({R"({"pid":)" + parent.dump() + R"(,"tree":null})", err(refusal)});
    for (auto const& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(m.call("sysmon_kill", c.args), c.want);
    }
}

TEST(SysmonPriority, Refusals) {
    MonitorShell m;
    EXPECT_EQ(m.call("sysmon_priority", R"({"pid":4,"level":"low"})"), err("not allowed"));
    EXPECT_EQ(m.call("sysmon_priority", R"({"pid":)" + std::to_string(system_monitor::own_pid()) + R"(,"level":"low"})"),
              err("not allowed"));
    // The missing `level` is reported while the arguments are read, so process 9, if there is one,
    // is left alone.
    EXPECT_EQ(m.call("sysmon_priority", R"({"pid":9})"),
              err("invalid args `level` for command `sysmon_priority`: command sysmon_priority missing required key level"));
}

TEST(SysmonRun, EmptyCommands) {
    MonitorShell m;
    EXPECT_EQ(m.call("sysmon_run", R"({"cmd":""})"), err("empty"));
    // Blank, tab and U+3000 are all trimmed, so this counts as empty just like the case above.
    EXPECT_EQ(m.call("sysmon_run", R"({"cmd":" \t\u3000 "})"), err("empty"));
    EXPECT_EQ(m.call("sysmon_run", "{}"),
              err("invalid args `cmd` for command `sysmon_run`: command sysmon_run missing required key cmd"));
}

TEST(SysmonSnapshot, WholeMachineOnThisComputer) {
    MonitorShell m;
    auto const first = m.answer("sysmon_snapshot");
    std::vector<std::string> keys;
    for (auto const& [key, value] : first.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"cpu", "disks", "load", "memory", "networks", "os", "processes", "temps"}));
    // At least the shell and one other process.
    EXPECT_GT(first["processes"].get<std::size_t>(), 1u);
    // `logical` must agree with the number of rows in `cores`.
    EXPECT_EQ(first["cpu"]["logical"], first["cpu"]["cores"].size());
    EXPECT_GT(first["memory"]["total"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(first["load"].size(), 3u);
    EXPECT_GT(first["os"]["uptime"].get<std::uint64_t>(), 0u);
    // Right after: every rate is measured over at least a millisecond.
    auto const second = m.answer("sysmon_snapshot");
    // Interfaces and volumes are found once, when the state is built, so two snapshots of one
    // shell list the same number.
    EXPECT_EQ(second["networks"].size(), first["networks"].size());
    EXPECT_EQ(second["disks"].size(), first["disks"].size());
}

TEST(SysmonState, BrokenLockAnswersBusy) {
    MonitorShell m;
    auto slot = *m.shell.host.app().state<system_monitor::SystemMonitorSlot>("test");
    // This is the slot the commands get from the app, so poisoning it here makes their own lock()
    // give nothing.
    slot->lock()->poison();
    EXPECT_EQ(m.call("sysmon_processes"), err("busy"));
    // An unused pid, so that nothing would be ended if the lock were taken after all.
    EXPECT_EQ(m.call("sysmon_kill", R"({"pid":4294967295})"), err("busy"));
    EXPECT_EQ(m.call("sysmon_snapshot"), err("busy"));
    // The GPU list only wanted the memory total: it goes on with 0.
    EXPECT_TRUE(m.call("sysmon_gpus").ok);
    // The protection test comes after the lock, so a broken lock wins.
    EXPECT_EQ(m.call("sysmon_kill", R"({"pid":4})"), err("busy"));
}

}  // namespace
}  // namespace zelvo::shell
