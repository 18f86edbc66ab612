#include <windows.h>

#include <gtest/gtest.h>

#include "base/utf8_path.h"
#include "platform/environment.h"
#include "platform/known_folders.h"
#include "src/dorvan/installer.h"
#include "src/dorvan/private_folder.h"
#include "tests/kit/kit.h"
#include "tests/kit/windows/kit.h"

namespace zelvo::dorvan {
namespace {

namespace fs = std::filesystem;

// A received installer under a Persian user folder, with spaces in its name:
// the test child, which logs how it was started and exits with 2 (it knows
// no "/S" mode).
TEST(WindowsInstaller, StartedDirectlyWithItsSilentSwitch) {
    test::TempDir dir;
    fs::path const folder = dir.path() / L"\u0645\u0647\u0633\u0627" / L"zelvo-dorvan";
    fs::create_directories(folder);
    fs::path const installer = folder / L"Setup \u0641\u0627 1.2.EXE";
    fs::copy_file(test::win_child(), installer);
    fs::path const log = dir.path() / L"starts.log";
    test::WideEnvVar logging(L"ZELVO_CHILD_LOG", log.wstring());

    auto const command = installer_command(installer);
    EXPECT_TRUE(command.hidden);
    auto code = run_installer(installer, "exe");
    ASSERT_TRUE(code) << code.error().message;
    EXPECT_EQ(*code, 2);
    EXPECT_EQ(test::read_file(log), "Setup \u0641\u0627 1.2.EXE|/S|<unset>\n");
}

TEST(WindowsInstaller, AnMsiGoesThroughMsiexecAndItsExitCodeComesBack) {
    test::TempDir dir;
    fs::path const package = dir.path() / L"\u0628\u0627\u0632\u06cc.msi";
    test::write_file(package, "not a package");
    auto const command = installer_command(package);
    EXPECT_EQ(command.program, "msiexec");
    EXPECT_EQ(command.args, (std::vector<std::string>{"/i", path_utf8(package), "/qn"}));
    auto code = run_installer(package, "msi");
    ASSERT_TRUE(code) << code.error().message;
    EXPECT_NE(*code, 0);  // the package is refused, and the installer's code is what the page sees
}

TEST(WindowsInstaller, AMissingInstallerIsAnError) {
    test::TempDir dir;
    EXPECT_FALSE(run_installer(dir.path() / L"gone.exe", "exe"));
}

TEST(WindowsStoreFolder, InTheUsersTemporaryFolder) {
    test::WideEnvVar runtime(L"XDG_RUNTIME_DIR", std::nullopt);
    test::TempDir dir;
    fs::path const temp = dir.path() / L"\u0645\u0647\u0633\u0627";
    fs::create_directories(temp);
    test::WideEnvVar tmp(L"TMP", temp.wstring());
    auto folder = store_folder();
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(*folder, platform::temp_folder() / ("zelvo-" + platform::user_tag()) / "zelvo-dorvan");
    EXPECT_EQ(folder->parent_path().parent_path().wstring(), temp.wstring());
    EXPECT_TRUE(fs::is_directory(*folder));
}

}  // namespace
}  // namespace zelvo::dorvan
