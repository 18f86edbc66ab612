#include "platform/elevation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/kit/kit.h"

namespace zelvo::platform {
namespace {

namespace fs = std::filesystem;
using test::FakeProgram;

// pkexec that asks nobody: "runs" hands over to the program as the real one
// does, by exec, so its exit status is the program's.
FakeProgram::Behaviour pkexec_runs(std::string before = "") { return {.script = before + "exec \"$@\""}; }

TEST(RunElevated, AnswersWhatBecameOfTheElevation) {
    struct Case {
        char const* name;
        FakeProgram::Behaviour pkexec;
        int program_exit;
        char const* code;  // "" for success
        char const* message;
    } const cases[] = {
        {"granted", pkexec_runs(), 0, "", ""},
        {"prompt dismissed", {.exit_code = 126}, 0, "dismissed", "elevation dismissed"},
        {"not authorised", {.exit_code = 127}, 0, "not-authorised", "elevation not authorised"},
        {"program fails", pkexec_runs(), 3, "exit", "exit code 3"},
        {"program killed", pkexec_runs(), 0, "exit", "ended by signal 9"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProgram pkexec("pkexec", c.pkexec);
        FakeProgram program("engine", {.exit_code = c.program_exit,
                                       .script = std::string(c.name) == "program killed" ? "kill -9 $$" : ""});
        std::vector<std::string> const args{"--password", "two words 'n \"quotes\""};
        auto result = run_elevated(program.path(), args, ElevatedWait::UntilEnd);
        if (*c.code == 0) {
            EXPECT_TRUE(result) << result.error().message;
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().code, c.code);
            EXPECT_EQ(result.error().message, c.message);
        }
        // The program and each argument are separate items, never one text.
        ASSERT_EQ(pkexec.calls().size(), 1u);
        EXPECT_EQ(pkexec.calls()[0], (std::vector<std::string>{program.path().string(), args[0], args[1]}));
    }
}

TEST(RunElevated, UntilStartedReturnsOnceTheProgramRuns) {
    test::TempDir dir;
    fs::path const granted = dir / "granted";
    fs::path const finished = dir / "finished";
    FakeProgram pkexec("pkexec", pkexec_runs("sleep 0.2; : > '" + granted.string() + "'\n"));
    FakeProgram program("engine", {.script = "sleep 2; : > '" + finished.string() + "'"});
    std::vector<std::string> const args{"--install-service"};

    ASSERT_TRUE(run_elevated(program.path(), args, ElevatedWait::UntilStarted));
    EXPECT_TRUE(fs::exists(granted)) << "answered before the prompt was answered";
    EXPECT_FALSE(fs::exists(finished));

    for (int i = 0; i < 500 && !fs::exists(finished); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(finished)) << "the started program was not left to run";
    EXPECT_EQ(program.calls(), (std::vector<std::vector<std::string>>{{"--install-service"}}));
}

TEST(RunElevated, UntilStartedStillSeesADismissedPrompt) {
    FakeProgram pkexec("pkexec", {.exit_code = 126, .script = "sleep 0.2"});
    FakeProgram program("engine");
    std::vector<std::string> const args{"--install-service"};
    auto result = run_elevated(program.path(), args, ElevatedWait::UntilStarted);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "elevation dismissed");
    EXPECT_TRUE(program.calls().empty());
}

TEST(RunElevated, WithoutPkexecAnswersTheSystemError) {
    test::TempDir empty;
    std::string const saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", empty.path().c_str(), 1);
    std::vector<std::string> const args{"--install-service"};
    auto result = run_elevated("/bin/true", args, ElevatedWait::UntilEnd);
    setenv("PATH", saved.c_str(), 1);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zelvo::platform
