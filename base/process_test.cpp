#include "base/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "tests/kit/kit.h"

namespace zelvo::process {
namespace {

using test::FakeProgram;
using namespace std::chrono_literals;

// wc pads its count with spaces on some systems.
std::string text_trim_spaces(std::string s) {
    std::erase(s, ' ');
    return s;
}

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

TEST(Process, InputReachesTheChildAndThenEnds) {
    FakeProgram fake("zelvo-fake-input", {.script = "wc -c; echo done"});
    struct Case {
        char const* what;
        std::string input;
        std::string want;
    } const cases[] = {
        {"empty", "", "0\ndone\n"},
        {"small", "{\"a\":1}\n", "8\ndone\n"},
        // More than a socket buffer holds, while the child also writes.
        {"large", std::string(3'000'000, 'x'), "3000000\ndone\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = run({.program = "zelvo-fake-input", .input = c.input}, 20s);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_FALSE(r->timed_out);
        EXPECT_EQ(text_trim_spaces(r->out), c.want);
    }
}

TEST(Process, AChildThatStopsReadingItsInputDoesNotEndUs) {
    // Our end is written after the child has gone: no SIGPIPE ends us, no hang.
    FakeProgram fake("zelvo-fake-deaf", {.script = "exit 4"});
    auto r = run({.program = "zelvo-fake-deaf", .input = std::string(4'000'000, 'y')}, 20s);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->exit_code, 4);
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

TEST(Process, RunEndsAHangingProgramAndItsChildrenAtTheLimitWithTheTimeoutText) {
    test::TempDir dir;
    auto const pid_file = dir / "sleeper";
    FakeProgram fake("zelvo-fake-hang", {.script = "sleep 300 & echo $! > '" + pid_file.string() + "'; wait"});
    auto r = run({.program = "zelvo-fake-hang"}, 500ms);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "timed-out");
    EXPECT_EQ(r.error().message, "Connection timed out (os error 110)");
    auto sleeper = std::stoi(test::read_file(pid_file));
    EXPECT_TRUE(gone(sleeper));
}

TEST(Process, AFloodOnBothStreamsIsReadToTheEnd) {
    // More than a pipe holds on each stream, stderr first, so a reader that
    // drains one stream before the other would wait for ever.
    FakeProgram fake("zelvo-fake-flood", {.script = "head -c 3000000 /dev/zero | tr '\\0' e >&2; "
                                                    "head -c 5000000 /dev/zero | tr '\\0' o; "
                                                    "head -c 1000000 /dev/zero | tr '\\0' e >&2"});
    auto r = run({.program = "zelvo-fake-flood", .err = Stream::Capture}, 60s);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->out, std::string(5'000'000, 'o'));
    EXPECT_EQ(r->err, std::string(4'000'000, 'e'));
}

TEST(Process, TheChildInheritsNoDescriptorOfOurs) {
    test::TempDir dir;
    test::write_file(dir / "f", "x");
    int fd = ::open((dir / "f").c_str(), O_RDONLY);  // no O_CLOEXEC, as a careless library would
    ASSERT_GE(fd, 0);
    int const high = ::dup2(fd, 57);
    ::close(fd);
    ASSERT_EQ(high, 57);
    FakeProgram fake("zelvo-fake-fds", {.script = "for n in 0 1 2 57; do [ -e /proc/$$/fd/$n ] && printf '%s ' $n; done"});
    auto r = run({.program = "zelvo-fake-fds"});
    ::close(high);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->out, "0 1 2 ");
}

TEST(Process, ANulInAnyTextRefusesTheStartBeforeAnyWork) {
    FakeProgram fake("zelvo-fake-nul");
    using namespace std::string_literals;
    Command const base{.program = "zelvo-fake-nul", .args = {"a"}};
    struct Case {
        char const* what;
        Command command;
    } cases[] = {
        {"program", base},
        {"argument", base},
        {"working folder", base},
        {"environment entry", base},
        {"added name", base},
        {"added value", base},
    };
    cases[0].command.program = "zelvo-fake-nul\0x"s;
    cases[1].command.args.push_back("docs\0/sub"s);
    cases[2].command.working_dir = std::filesystem::path("/tmp\0/x"s);
    cases[3].command.environment = std::vector<std::string>{"PATH=" + fake.bin().string(), "A=b\0c"s};
    cases[4].command.environment_additions = {{"A\0B"s, "c"}};
    cases[5].command.environment_additions = {{"A", "b\0c"s}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = run(c.command);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, "invalid-argument");
        EXPECT_EQ(r.error().message, "Invalid argument (os error 22)");
        EXPECT_FALSE(start_detached(c.command));
    }
    EXPECT_TRUE(fake.calls().empty());
}

TEST(RunHidden, AnswersTheOutputOrNothing) {
    FakeProgram fake("zelvo-fake-hidden", {.stdout_text = " ok \xc3\n", .stderr_text = "noise", .exit_code = 4});
    FakeProgram slow("zelvo-fake-hidden-slow", {.stdout_text = "part", .script = "sleep 300"});
    struct Case {
        char const* program;
        std::optional<std::chrono::milliseconds> limit;
        char const* want;
    } const cases[] = {
        {"zelvo-fake-hidden", std::nullopt, " ok \xEF\xBF\xBD\n"},  // untrimmed, the bad byte replaced
        {"zelvo-no-such-program", std::nullopt, ""},
        {"zelvo-fake-hidden-slow", 300ms, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(run_hidden(c.program, {"-a"}, c.limit), c.want);
    }
    EXPECT_EQ(fake.calls(), std::vector<std::vector<std::string>>{{"-a"}});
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

// The installers' quick-refusal watch: the child is left for wait() to collect.
TEST(Process, EndedWithinWatchesWithoutReaping) {
    FakeProgram quick("zelvo-fake-quick", {.exit_code = 3});
    auto ended = ChildProcess::spawn({.program = "zelvo-fake-quick"});
    ASSERT_TRUE(ended) << ended.error().message;
    EXPECT_TRUE(ended->ended_within(10s));
    auto outcome = ended->wait();
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(outcome->exit_code, 3);

    FakeProgram slow("zelvo-fake-slow", {.script = "sleep 300"});
    auto running = ChildProcess::spawn({.program = "zelvo-fake-slow"});
    ASSERT_TRUE(running) << running.error().message;
    EXPECT_FALSE(running->ended_within(50ms));
    EXPECT_TRUE(running->running());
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
