// The engine on Windows: searched for under the folders ProgramFiles and
// ProgramW6432 name (made by the test), run hidden and started elevated, with
// the test child standing in for it.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "base/utf8_path.h"
#include "remote-desktop/src/engine.h"
#include "remote-desktop/src/engine_test_util.h"
#include "tests/kit/kit.h"
#include "tests/kit/windows/kit.h"

namespace zelvo::remote {
namespace {

namespace fs = std::filesystem;

using testing::environment;

TEST(WindowsEngineCandidates, OnlyFoldersFromADriveOrShareCount) {
    struct Case {
        char const* name;
        std::map<std::string, std::string> env;
        std::vector<fs::path> want;
    } const cases[] = {
        {"a drive and a share",
         {{"ProgramFiles", "C:\\Program Files (x86)"}, {"ProgramW6432", "\\\\server\\apps"}},
         {L"C:\\Program Files (x86)\\ZelvoRemoteDesktop\\ZelvoRemoteDesktop.exe",
          L"C:\\Program Files (x86)\\ZelvoRemoteDesktop\\zelvoremotedesktop.exe",
          L"\\\\server\\apps\\ZelvoRemoteDesktop\\ZelvoRemoteDesktop.exe",
          L"\\\\server\\apps\\ZelvoRemoteDesktop\\zelvoremotedesktop.exe"}},
        {"a name past the ANSI code page",
         {{"ProgramW6432", "D:\\\u0628\u0631\u0646\u0627\u0645\u0647"}},
         {L"D:\\\u0628\u0631\u0646\u0627\u0645\u0647\\ZelvoRemoteDesktop\\ZelvoRemoteDesktop.exe",
          L"D:\\\u0628\u0631\u0646\u0627\u0645\u0647\\ZelvoRemoteDesktop\\zelvoremotedesktop.exe"}},
        {"the current folder or drive is no install location",
         {{"ProgramFiles", "Program Files"}, {"ProgramW6432", "C:Program Files"}},
         {}},
        {"nor a root without a drive", {{"ProgramFiles", "\\Program Files"}, {"ProgramW6432", ""}}, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engine_candidates(std::nullopt, environment(c.env)), c.want);
    }
    EXPECT_EQ(engine_candidates(fs::path(L"C:\\Zelvo\\zelvo-remote-desktop.exe"), environment({})),
              std::vector<fs::path>{L"C:\\Zelvo\\engine\\zelvoremotedesktop.exe"});
}

// ProgramFiles and ProgramW6432 set to folders of the test's own.
struct EngineFolders : ::testing::Test {
    test::TempDir program_files;
    test::TempDir program_w6432;
    test::WideEnvVar files_env{L"ProgramFiles", program_files.path().wstring()};
    test::WideEnvVar w6432_env{L"ProgramW6432", program_w6432.path().wstring()};

    static fs::path install(fs::path const& root, wchar_t const* file) {
        fs::path const at = root / L"ZelvoRemoteDesktop" / file;
        fs::create_directories(at.parent_path());
        fs::copy_file(test::win_child(), at);
        return at;
    }
    static bool same_file(std::optional<fs::path> const& found, fs::path const& want) {
        std::error_code ec;
        return found && fs::equivalent(*found, want, ec);
    }
};

TEST_F(EngineFolders, SearchedUnderProgramFilesThenProgramW6432) {
    EXPECT_EQ(find_remote_engine(), std::nullopt);

    // A folder with the engine's name is no engine.
    fs::create_directories(program_files.path() / L"ZelvoRemoteDesktop" / L"ZelvoRemoteDesktop.exe");
    EXPECT_EQ(find_remote_engine(), std::nullopt);

    // Only under ProgramW6432: found there.
    fs::path const w6432 = install(program_w6432.path(), L"zelvoremotedesktop.exe");
    auto found = find_remote_engine();
    EXPECT_TRUE(same_file(found, w6432)) << (found ? found->wstring() : L"none");
    EXPECT_TRUE(found && found->wstring().starts_with(program_w6432.path().wstring()));

    // Under both: ProgramFiles comes first.
    fs::remove(program_files.path() / L"ZelvoRemoteDesktop" / L"ZelvoRemoteDesktop.exe");
    fs::path const files = install(program_files.path(), L"ZelvoRemoteDesktop.exe");
    found = find_remote_engine();
    EXPECT_TRUE(same_file(found, files)) << (found ? found->wstring() : L"none");

    // The engine found runs hidden, its output read and trimmed.
    auto run = run_engine_hidden(*found, "cwd");
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_FALSE(run->output.empty());
    EXPECT_FALSE(run->output.ends_with('\n'));
    EXPECT_TRUE(engine_succeeded(*run));
}

TEST_F(EngineFolders, RunsReportTheEnginesFailures) {
    fs::path const engine = install(program_files.path(), L"ZelvoRemoteDesktop.exe");
    auto missing = run_engine_hidden(program_files.path() / L"none.exe", "--zelvo-info");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message.ends_with("(os error 2)")) << missing.error().message;

    // The stand-in fails an unknown argument with status 2.
    auto run = run_engine_hidden(engine, "--zelvo-new-password");
    ASSERT_TRUE(run) << run.error().message;
    auto succeeded = engine_succeeded(*run);
    ASSERT_FALSE(succeeded);
    EXPECT_EQ(succeeded.error().message, "engine failed: exit code 2");
}

// Wine grants the run-as verb without a prompt, so the start itself is seen.
TEST_F(EngineFolders, AnElevatedStartHandsEachArgumentOverWhole) {
    fs::path const engine = install(program_files.path(), L"ZelvoRemoteDesktop.exe");
    fs::path const record = program_files.path() / L"record.txt";
    std::string const password = "\u0631\u0645\u0632 \u0639\u0628\u0648\u0631 \u0627\u0645\u0646";
    std::vector<std::string> const args = {"record", path_utf8(record), "ZELVO_NONE", "--password", password};
    auto started = start_engine_elevated(engine, args, platform::ElevatedWait::UntilEnd);
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_TRUE(test::read_file(record).ends_with("\n<unset>\n--password\n" + password + "\n"));

    std::vector<std::string> const failing = {"exit", "3"};
    auto failed = start_engine_elevated(engine, failing, platform::ElevatedWait::UntilEnd);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "engine failed: exit code 3");
    // Not waited for: what becomes of the engine is not seen.
    EXPECT_TRUE(start_engine_elevated(engine, failing, platform::ElevatedWait::UntilStarted));
}

}  // namespace
}  // namespace zelvo::remote
