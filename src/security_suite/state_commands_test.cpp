// The suite's state, the shield and switch commands, the shared steps every
// command takes, and the record-less commands, through the real dispatcher.
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "src/security_suite/state.h"
#include "src/security_suite/suite_test_util.h"

namespace zelvo::security_suite {
namespace {

using nlohmann::json;
using testing::SuiteShell;

// The steps share one shell and build on each other: each expected answer holds what the steps
// before it left, so they can't be reordered or dropped one at a time. Adding a folder twice keeps
// one entry, and removing an unknown one answers with the unchanged list.
TEST(SuiteState, ShieldAndSwitchCommandsChangeOnlyWhatTheySay) {
    SuiteShell shell;
    struct Step {
        char const* command;
        json args;
        char const* want;
    } const steps[] = {
        {"status", json::object(), R"({"quarantine_count":0,"rt_dirs":[],"rt_on":false,"shield":[]})"},
        {"shield_folders", json::object(), R"({"folders":[]})"},
        {"shield_add", {{"folder", "C:\\Data"}}, R"({"folders":["C:\\Data"]})"},
        {"shield_add", {{"folder", "C:\\Data"}}, R"({"folders":["C:\\Data"]})"},
        // Compared as texts: another case or a trailing separator is another folder.
        {"shield_add", {{"folder", "c:\\data"}}, R"({"folders":["C:\\Data","c:\\data"]})"},
        {"shield_add", {{"folder", "C:\\Data\\"}}, R"({"folders":["C:\\Data","c:\\data","C:\\Data\\"]})"},
        {"shield_remove", {{"folder", "D:\\none"}}, R"({"folders":["C:\\Data","c:\\data","C:\\Data\\"]})"},
        {"shield_remove", {{"folder", "c:\\data"}}, R"({"folders":["C:\\Data","C:\\Data\\"]})"},
        {"rt_protect", {{"on", true}}, R"({"dirs":[],"on":true})"},
        {"status", json::object(),
         R"({"quarantine_count":0,"rt_dirs":[],"rt_on":true,"shield":["C:\\Data","C:\\Data\\"]})"},
        {"rt_protect", {{"on", false}}, R"({"dirs":[],"on":false})"},
        {"status", json::object(),
         R"({"quarantine_count":0,"rt_dirs":[],"rt_on":false,"shield":["C:\\Data","C:\\Data\\"]})"},
        {"shield_folders", json::object(), R"({"folders":["C:\\Data","C:\\Data\\"]})"},
    };
    // The answers are compared as text, so the keys in `want` have to stand in the order the
    // commands write them, which is alphabetical.
    for (auto const& s : steps) {
        SCOPED_TRACE(std::string(s.command) + " " + s.args.dump());
        EXPECT_EQ(shell.call(s.command, s.args.dump()), shell::testing::ok(s.want));
    }
}

// Each add comes before its listing, which must still be empty. The removes name things that were
// never added and are acknowledged all the same.
TEST(SuiteState, RecordLessCommandsAcknowledgeAndKeepNothing) {
    SuiteShell shell;
    struct Step {
        char const* command;
        json args;
        char const* want;
    } const steps[] = {
        {"schedule_add", {{"mode", "quick"}, {"time", "03:00"}}, R"({"added":{"mode":"quick","time":"03:00"}})"},
        {"schedule", json::object(), R"({"items":[]})"},
        {"schedule_remove", {{"id", "7"}}, R"({"removed":"7"})"},
        {"exclusion_add", {{"path", "/home/u/build"}}, R"({"added":"/home/u/build"})"},
        {"exclusions", json::object(), R"({"paths":[]})"},
        {"exclusion_remove", {{"path", "/nowhere"}}, R"({"removed":"/nowhere"})"},
        {"history", json::object(), R"({"events":[]})"},
    };
    for (auto const& s : steps) {
        SCOPED_TRACE(s.command);
        EXPECT_EQ(shell.call(s.command, s.args.dump()), shell::testing::ok(s.want));
    }
}

// The table covers a missing key, a wrong type, a number out of range (70000 is above the u16
// limit of 65535) and modes that must match exactly, so "Quick" is refused. The last path has a
// NUL inside: it must be refused whole, since cut at the NUL it would become /tmp, a folder that
// usually exists.
TEST(SuiteState, ArgumentsAreCheckedBeforeAnyWork) {
    SuiteShell shell;
    struct Case {
        char const* command;
        char const* args;
        char const* want;
    } const cases[] = {
        {"shield_add", "{}", "invalid args `folder` for command `shield_add`: command shield_add missing required key folder"},
        {"rt_protect", R"({"on":"yes"})", "invalid args `on` for command `rt_protect`: invalid type: string \"yes\", expected a boolean"},
        // The port takes no part in the rule, but must still be a port.
        {"fw_set_rule", R"({"name":"r","action":"allow","port":70000})",
         "invalid args `port` for command `fw_set_rule`: invalid value: integer `70000`, expected u16"},
        {"av_scan", R"({"mode":"Quick"})", "unknown scan mode"},
        {"av_scan", R"({"mode":"deep"})", "unknown scan mode"},
        {"schedule_add", R"({"mode":"quick"})", "invalid args `time` for command `schedule_add`: command schedule_add missing required key time"},
        {"usb_scan", R"({"path":"/tmp\u0000/x"})", "Invalid argument (os error 22)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(shell.call(c.command, c.args), shell::testing::err(c.want));
    }
    // None of the refused calls may have left a folder behind.
    EXPECT_EQ(shell.json_of("shield_folders"), json::parse(R"({"folders":[]})"));
}

TEST(SuiteState, APoisonedLockAnswersBusyExceptForTheTreeScan) {
    SuiteShell shell;
    auto slot = shell.host.app().state<SecuritySuiteSlot>("status");
    ASSERT_TRUE(slot);
    {
        // The inner scope ends the guard before the calls below. They run on another thread and
        // take the same lock, so a guard still held here would be in their way.
        auto guard = (*slot)->state.lock();
        ASSERT_TRUE(guard);
        guard->poison();
    }
    // history has nothing to keep and fw_rules asks the firewall program, yet both take the lock
    // first and so answer busy as well.
    for (char const* command : {"status", "shield_folders", "av_quarantine_list", "history", "fw_rules"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(shell.call(command), shell::testing::err("busy"));
    }
    // The argument is valid, so the error can come only from the lock and not from the argument
    // check.
    EXPECT_EQ(shell.call("shield_add", R"({"folder":"x"})"), shell::testing::err("busy"));
    // The missing path keeps the scan short. Its one scanned item shows that it really ran, and
    // did so without the poisoned state.
    auto scan = shell.json_of("av_scan", {{"mode", "custom"}, {"path", "/nonexistent/zelvo-scan"}});
    EXPECT_EQ(scan["scanned"], 1);
}

// Distinct folders are appended to one list, so the list itself records the order in which the
// calls ran.
TEST(SuiteState, CallsAreAnsweredInTheOrderTheyCame) {
    SuiteShell shell;
    std::vector<std::future<webview::Outcome>> pending;
    std::vector<std::string> want;
    // All calls are started before any answer is awaited, so they really queue up. The scans join
    // at i = 0, 8, 16, 24 and 32, which makes 45 pending calls, and only the 40 adds show in
    // `want`.
    for (int i = 0; i < 40; ++i) {
        std::string folder = "f" + std::to_string(i);
        want.push_back(folder);
        pending.push_back(shell.start("shield_add", json{{"folder", folder}}.dump()));
        if (i % 8 == 0)  // one without the lock in between keeps its place too
            pending.push_back(shell.start("av_scan", R"({"mode":"custom","path":"/nonexistent"})"));
    }
    // Started while the others may still be waiting. If it overtook any add, its list would be
    // shorter than `want`.
    auto last = shell.start("shield_folders");
    for (auto& p : pending)
        EXPECT_TRUE(p.get().ok);
    // The whole list is compared, so a lost, doubled or swapped folder fails the test.
    EXPECT_EQ(json::parse(last.get().text)["folders"], json(want));
}

}  // namespace
}  // namespace zelvo::security_suite
