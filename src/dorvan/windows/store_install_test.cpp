// The app store's install through its commands on Windows: a received
// program runs itself with its silent switch, a package goes to msiexec, and
// the exit code reaches the page.
#include <windows.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/utf8_path.h"
#include "src/dorvan/test_shell.h"
#include "tests/kit/windows/kit.h"

namespace zelvo::dorvan {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Sends the bytes in the pieces a page would; true when every one was taken.
bool receive(StoreShell& shell, std::string const& name, std::string const& bytes) {
    if (!shell.call("zelvo_dorvan_begin", nlohmann::json{{"filename", name}, {"total", bytes.size()}}.dump()).ok)
        return false;
    constexpr std::size_t kPiece = 192 * 1024;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece)
        if (shell.call("zelvo_dorvan_chunk", chunk_args(bytes.substr(at, kPiece))) !=
            ok(std::to_string(std::min(bytes.size(), at + kPiece))))
            return false;
    return true;
}

// The test child stands in for the installer: it logs how it was started
// and, knowing no "/S", exits with 2.
TEST(WindowsStoreInstall, AReceivedProgramRunsWithItsSilentSwitch) {
    StoreShell shell;
    test::TempDir dir;
    fs::path const log = dir.path() / L"starts.log";
    test::WideEnvVar logging(L"ZELVO_CHILD_LOG", log.wstring());
    ASSERT_TRUE(receive(shell, "Setup 2.EXE", test::read_file(test::win_child())));
    EXPECT_EQ(shell.call("zelvo_dorvan_install", R"({"kind":"exe"})"), ok(R"({"exit":2})"));
    EXPECT_EQ(test::read_file(log), "Setup2.EXE|/S|<unset>\n");
    EXPECT_FALSE(fs::exists(shell.folder() / "Setup2.EXE"));
    EXPECT_EQ(shell.call("zelvo_dorvan_install"), err("no download in progress"));
}

TEST(WindowsStoreInstall, APackageGoesToMsiexec) {
    StoreShell shell;
    test::FakeProgram msiexec("msiexec", {.exit_code = 1603});
    ASSERT_TRUE(receive(shell, "game.msi", "not a package"));
    EXPECT_EQ(shell.call("zelvo_dorvan_install", "{}"), ok(R"({"exit":1603})"));
    EXPECT_EQ(msiexec.calls(), (std::vector<std::vector<std::string>>{
                                   {"/i", path_utf8(shell.folder() / "game.msi"), "/qn"}}));
    EXPECT_FALSE(fs::exists(shell.folder() / "game.msi"));
}

}  // namespace
}  // namespace zelvo::dorvan
