#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/process.h"
#include "base/utf8_path.h"
#include "system-monitor/src/windows_tools.h"
#include "tests/kit/kit.h"
#include "tests/kit/windows/kit.h"

namespace zelvo::system_monitor::windows {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// taskkill and cmd are wine's own here.
TEST(WindowsTools, EndProcessEndsTheProgramThroughTaskkill) {
    auto sleeper = process::ChildProcess::spawn(
        {.program = path_utf8(test::win_child()), .args = {"sleep", "60000"}, .hidden = true});
    ASSERT_TRUE(sleeper) << sleeper.error().message;
    auto const pid = static_cast<std::uint32_t>(sleeper->pid());
    EXPECT_TRUE(end_process(pid));
    auto ended = sleeper->wait(10s);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(ended->timed_out);
}

TEST(WindowsTools, RunCommandLineStartsTheProgramThroughCmdStart) {
    test::TempDir dir;
    fs::path const log = dir.path() / L"starts.log";
    test::WideEnvVar logging(L"ZELVO_CHILD_LOG", log.wstring());
    fs::path const program = dir.path() / L"\u0628\u0627\u0632\u06cc" / L"tool.exe";
    fs::create_directories(program.parent_path());
    fs::copy_file(test::win_child(), program);
    ASSERT_TRUE(run_command_line("\"" + path_utf8(program) + "\" args one"));
    std::string text;
    for (int i = 0; i < 200 && text.empty(); ++i) {
        std::this_thread::sleep_for(50ms);
        std::error_code ec;
        if (fs::exists(log, ec))
            text = test::read_file(log);
    }
    EXPECT_EQ(text, "tool.exe|args|one|<unset>\n");
}

}  // namespace
}  // namespace zelvo::system_monitor::windows
