#include "base/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "tests/kit/kit.h"

namespace zelvo::process {
namespace {

using test::FakeProgram;
using namespace std::chrono_literals;

TEST(Process, ArgumentsArriveUnchangedWithoutAShell) {
    FakeProgram fake("zelvo-fake-args");
    std::vector<std::string> const args = {
        "with space", "quote\"d", "single'q", "$HOME", "a;b", "`id`", "$(id)", "*", "",
        "new\nline", "back\\slash", "\u0628\u0627\u0632\u06cc\u200c\u0647\u0627", "-x",
    };
    auto r = run({.program = "zelvo-fake-args", .args = args});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(r->success());
    auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], args);
}

TEST(Process, MissingProgramGivesTheOsErrorText) {
    for (std::string program : {"zelvo-no-such-program", "/nonexistent/zelvo-program"}) {
        SCOPED_TRACE(program);
        auto r = run({.program = program});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, "not-found");
        EXPECT_EQ(r.error().message, "No such file or directory (os error 2)");
    }
    test::TempDir dir;
    test::write_file(dir / "plain", "#!/bin/sh\n");
    auto denied = run({.program = (dir / "plain").string()});
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().code, "spawn");
    EXPECT_EQ(denied.error().message, "Permission denied (os error 13)");
    FakeProgram fake("zelvo-fake-cwd");
    auto r = run({.program = "zelvo-fake-cwd", .working_dir = dir / "missing"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "No such file or directory (os error 2)");
}

TEST(Process, CapturesOutputAsUtf8AndTheExitCode) {
    FakeProgram fake("zelvo-fake-out", {.stdout_text = "out \xff\n", .stderr_text = "err", .exit_code = 3});
    struct Case {
        Stream err;
        char const* want_err;
    } const cases[] = {{Stream::Discard, ""}, {Stream::Capture, "err"}};
    for (auto const& c : cases) {
        auto r = run({.program = "zelvo-fake-out", .err = c.err});
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(r->exit_code, 3);
        EXPECT_FALSE(r->success());
        EXPECT_EQ(r->out, "out \xEF\xBF\xBD\n");
        EXPECT_EQ(r->err, c.want_err);
    }
}

TEST(Process, StandardInputIsEmpty) {
    FakeProgram fake("zelvo-fake-stdin", {.script = "cat; echo done"});
    auto r = run({.program = "zelvo-fake-stdin"}, 20s);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_FALSE(r->timed_out);
    EXPECT_EQ(r->out, "done\n");
}

TEST(Process, EnvironmentAndWorkingFolderReachTheChild) {
    FakeProgram fake("zelvo-fake-env", {.script = "pwd; printf '%s|%s\\n' \"$ZELVO_X\" \"${HOME-unset}\""});
    test::TempDir dir;
    std::string const cwd = std::filesystem::canonical(dir.path()).string();
    std::string const home = getenv("HOME") ? getenv("HOME") : "";

    auto added = run({.program = "zelvo-fake-env", .working_dir = dir.path(),
                      .environment_additions = {{"ZELVO_X", "1 2"}}});
    ASSERT_TRUE(added) << added.error().message;
    EXPECT_EQ(added->out, cwd + "\n1 2|" + home + "\n");

    auto whole = run({.program = "zelvo-fake-env",
                      .environment = std::vector<std::string>{"ZELVO_X=old", "PATH=" + fake.bin().string() + ":/usr/bin:/bin"},
                      .environment_additions = {{"ZELVO_X", "new"}}});
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_EQ(whole->out.substr(whole->out.find('\n') + 1), "new|unset\n");
}

bool gone(int pid);

TEST(Process, TimeLimitKillsTheChildAndWhatItStarted) {
    FakeProgram fake("zelvo-fake-slow", {.stdout_text = "started\n", .script = "sleep 300; echo late"});
    auto child = ChildProcess::spawn({.program = "zelvo-fake-slow"});
    ASSERT_TRUE(child) << child.error().message;
    int const group = child->pid();
    auto r = child->wait(300ms);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(r->timed_out);
    EXPECT_FALSE(r->exit_code);
    EXPECT_EQ(r->signal, SIGKILL);
    EXPECT_EQ(r->out, "started\n");
    EXPECT_FALSE(child->running());
    EXPECT_TRUE(gone(-group));  // the sleep it started went too
}

TEST(Process, WaitEndsWithTheChildEvenWhenItsBackgroundJobHoldsTheOutput) {
    FakeProgram fake("zelvo-fake-bg", {.stdout_text = "before\n", .script = "sleep 300 & echo after"});
    auto child = ChildProcess::spawn({.program = "zelvo-fake-bg"});
    ASSERT_TRUE(child) << child.error().message;
    int const group = child->pid();
    auto r = child->wait(60s);
    ::kill(-group, SIGKILL);  // the leftover sleep
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_FALSE(r->timed_out);
    EXPECT_EQ(r->exit_code, 0);
    EXPECT_EQ(r->out, "before\nafter\n");
}

bool gone(int pid) {
    // Reaped means no process, not even a zombie, answers to the pid.
    for (int i = 0; i < 500; ++i) {
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(Process, OwnerKillsAndReapsALiveChild) {
    FakeProgram fake("zelvo-fake-live", {.script = "sleep 300"});
    int pid = 0;
    {
        auto child = ChildProcess::spawn({.program = "zelvo-fake-live"});
        ASSERT_TRUE(child) << child.error().message;
        pid = child->pid();
        EXPECT_EQ(::kill(pid, 0), 0);
        ChildProcess moved = std::move(*child);
        EXPECT_FALSE(child->running());
        EXPECT_TRUE(moved.running());
    }
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(Process, DetachedChildRunsOnAndLeavesNoZombie) {
    FakeProgram fake("zelvo-fake-detached", {.stdout_text = "ignored"});
    auto pid = start_detached({.program = "zelvo-fake-detached", .args = {"x"}});
    ASSERT_TRUE(pid) << pid.error().message;
    EXPECT_TRUE(gone(*pid));
    EXPECT_EQ(fake.calls(), std::vector<std::vector<std::string>>{{"x"}});
}

TEST(FindProgram, SearchesPathOrTakesAPath) {
    FakeProgram fake("zelvo-fake-find");
    EXPECT_EQ(find_program("zelvo-fake-find"), fake.path());
    EXPECT_EQ(find_program(fake.path().string()), fake.path());
    EXPECT_EQ(find_program("zelvo-fake-find", "/nonexistent:/usr/bin"), std::nullopt);
    EXPECT_EQ(find_program("zelvo-fake-find", "/nonexistent:" + fake.bin().string()), fake.path());
    test::TempDir dir;
    test::write_file(dir / "plain", "not executable");
    EXPECT_EQ(find_program((dir / "plain").string()), std::nullopt);
    EXPECT_EQ(find_program(""), std::nullopt);
}

}  // namespace
}  // namespace zelvo::process
