#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8_path.h"
#include "platform/elevation.h"
#include "tests/kit/kit.h"
#include "tests/kit/windows/kit.h"

namespace zelvo::platform {
namespace {

// Wine grants the run-as verb without a prompt, so the start itself is seen.
TEST(WindowsElevation, ArgumentsArriveAsItemsAndTheExitCodeCounts) {
    test::TempDir dir;
    auto const record = dir.path() / L"record.txt";
    std::vector<std::string> const args = {"record", path_utf8(record), "ZELVO_NONE", "new pass \"word\"", "\u0641\u0627"};
    auto ran = run_elevated(test::win_child(), args, ElevatedWait::UntilEnd);
    ASSERT_TRUE(ran) << ran.error().message;
    std::string const text = test::read_file(record);
    EXPECT_TRUE(text.ends_with("\n<unset>\nnew pass \"word\"\n\u0641\u0627\n")) << text;

    std::vector<std::string> const fail_args = {"exit", "3"};
    auto failed = run_elevated(test::win_child(), fail_args, ElevatedWait::UntilEnd);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, "exit");
    EXPECT_EQ(failed.error().message, "exit code 3");

    // Not waited for: a failing exit after the start is not seen.
    EXPECT_TRUE(run_elevated(test::win_child(), fail_args, ElevatedWait::UntilStarted));
}

TEST(WindowsElevation, AMissingProgramIsNotFound) {
    auto missing = run_elevated(test::win_child().parent_path() / L"no-such-engine.exe", {}, ElevatedWait::UntilEnd);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, "not-found") << missing.error().message;
}

}  // namespace
}  // namespace zelvo::platform
