/*
 * Runs real child processes through run() and ChildProcess and compares their output, exit codes
 * and error codes with what was asked for. Most commands come from child(), which starts one
 * helper program whose first argument picks what it does, so the expected texts must match what
 * that helper prints. Time limits are part of the checks: 30 seconds where the child should finish
 * by itself, well under a second where the limit must strike.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

#include "base/process.h"
#include "base/text.h"
#include "base/utf8_path.h"
#include "tests/kit/kit.h"
#include "tests/kit/windows/kit.h"

namespace zelvo::process {
namespace {

using namespace std::chrono_literals;

Command child(std::vector<std::string> args) {
    return Command{.program = path_utf8(test::win_child()), .args = std::move(args), .hidden = true};
}

TEST(WindowsRunner, ArgumentsArriveExactlyAsGiven) {
    // Each case is one argument; the child prints it on a line of its own.
    std::vector<std::string> const kArguments = {
        "plain", "two words", "", "quote\"inside", "trailing\\", "back\\\\slashes\\\"quote",
        "\u0633\u0644\u0627\u0645 \u062f\u0646\u06cc\u0627", "tab\there", "%PATH%", "a&b|c>d",
    };
    // The leading "args" selects the helper's mode and is kept out of kArguments, so the expected
    // text is built from the cases alone. The empty case adds a bare newline there, which makes a
    // dropped argument show up.
    std::vector<std::string> args = {"args"};
    args.insert(args.end(), kArguments.begin(), kArguments.end());
    auto r = run(child(args), 30s);
    ASSERT_TRUE(r) << r.error().message;
    std::string want;
    for (auto const& a : kArguments)
        want += a + "\n";
    EXPECT_EQ(r->out, want);
    EXPECT_EQ(r->exit_code, 0);
}

TEST(WindowsRunner, ExitCodeStreamsFolderAndEnvironment) {
    auto bye = child({"exit", "7"});
    bye.err = Stream::Capture;
    auto r = run(bye, 30s);
    // A nonzero exit is still a result: run() gives a value holding code 7, and only success()
    // turns false.
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->exit_code, 7);
    EXPECT_EQ(r->err, "bye\n");
    EXPECT_FALSE(r->success());

    test::TempDir dir;
    auto const folder = dir.path() / L"\u0628\u0627\u0632\u06cc";
    std::filesystem::create_directories(folder);
    auto in_folder = child({"cwd"});
    in_folder.working_dir = folder;
    r = run(in_folder, 30s);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->out, path_utf8(folder) + "\n");

    test::WideEnvVar ours(L"ZELVO_RUNNER_VALUE", L"inherited");
    r = run(child({"env", "ZELVO_RUNNER_VALUE"}), 30s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->out, "inherited\n");

    auto added = child({"env", "ZELVO_RUNNER_VALUE"});
    // The variable is still set to "inherited" in this process, so this also shows that an
    // addition wins over an inherited value.
    added.environment_additions = {{"ZELVO_RUNNER_VALUE", "\u0641\u0627"}};
    r = run(added, 30s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->out, "\u0641\u0627\n");

    auto whole = child({"env", "ZELVO_RUNNER_VALUE"});
    // A full environment replaces the inherited one instead of adding to it, hence the variable is
    // unset for the child.
    whole.environment = std::vector<std::string>{"OTHER=1"};
    r = run(whole, 30s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->out, "<unset>\n");
}

TEST(WindowsRunner, TimeLimitEndsTheChildAndKeepsWhatItPrinted) {
    auto slow = ChildProcess::spawn(child({"sleep", "60000"}));
    ASSERT_TRUE(slow) << slow.error().message;
    DWORD const pid = static_cast<DWORD>(slow->pid());
    auto r = slow->wait(500ms);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->timed_out);
    EXPECT_EQ(r->out, "started\n");
    // The process may be gone already, so failing to open it passes. If it opens, its handle is
    // signalled on exit, with 5 seconds allowed for that.
    HANDLE gone = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (gone) {
        EXPECT_EQ(WaitForSingleObject(gone, 5000), WAIT_OBJECT_0);
        CloseHandle(gone);
    }

    // run() turns an expired limit into an error, while wait() above returns a value with
    // timed_out set and the output so far.
    auto timed_out = run(child({"sleep", "60000"}), 300ms);
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error().code, "timed-out");
}

TEST(WindowsRunner, DroppingAChildEndsIt) {
    DWORD pid = 0;
    {
        auto sleeper = ChildProcess::spawn(child({"sleep", "60000"}));
        ASSERT_TRUE(sleeper) << sleeper.error().message;
        pid = static_cast<DWORD>(sleeper->pid());
    }
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process) {
        EXPECT_EQ(WaitForSingleObject(process, 5000), WAIT_OBJECT_0);
        CloseHandle(process);
    }
}

TEST(WindowsRunner, RefusesWhatCannotStart) {
    auto missing = run({.program = "zelvo-no-such-program"}, 30s);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, "not-found");

    using namespace std::string_literals;
    // The s suffix keeps all three characters; a plain literal would be cut at the NUL and arrive
    // as "a".
    auto nul = run(child({"args", "a\0b"s}), 30s);
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().code, "invalid-argument");
}

TEST(WindowsRunner, FindsSystemProgramsByNameOnPath) {
    auto found = find_program("cmd");
    ASSERT_TRUE(found);
    EXPECT_EQ(text::ascii_lower(path_utf8(found->filename())), "cmd.exe");
    auto r = run({.program = "cmd", .args = {"/c", "echo", "hello"}, .hidden = true}, 30s);
    ASSERT_TRUE(r) << r.error().message;
    // cmd ends its lines with \r\n, and the captured text keeps both characters.
    EXPECT_EQ(r->out, "hello\r\n");
    EXPECT_EQ(run_hidden("cmd", {"/c", "exit", "3"}, 30s), "");
}

}  // namespace
}  // namespace zelvo::process
