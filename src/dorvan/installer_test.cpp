#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "src/dorvan/installer.h"
#include "src/dorvan/test_shell.h"

namespace zelvo::dorvan {
namespace {

namespace fs = std::filesystem;
using namespace testing;

TEST(RunInstaller, StartsEachKindDirectlyWithItsArguments) {
    struct Case {
        char const* file;
        char const* program;  // the fake that records the run; "" when the file runs itself
        bool executable;      // made runnable by the test, as on a system that runs the kind
        std::vector<std::string> want;  // "<file>" stands for the installer's path
        int exit;
        char const* failure = nullptr;  // the answer's error, when the exit is one
    } const cases[] = {
        {"App.MSI", "msiexec", false, {"/i", "<file>", "/qn"}, 3},
        {"app.deb", "xdg-open", false, {"<file>"}, 0},
        {"app.deb", "xdg-open", false, {"<file>"}, 4, "xdg-open could not open the installer (exit 4)"},
        {"app.AppImage", "", false, {}, 4},
        {"app.exe", "", true, {"/S"}, 5},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        test::TempDir dir;
        fs::path file = dir / c.file;
        test::FakeProgram fake(*c.program ? c.program : "recorder", {.exit_code = c.exit});
        // A file that runs itself holds the recorder's script.
        test::write_file(file, *c.program ? "payload" : test::read_file(fake.path()));
        if (c.executable)
            fs::permissions(file, fs::perms::owner_all);

        auto run = run_installer(file, "ignored");
        if (c.failure)
            EXPECT_EQ(run, (Result<std::int32_t>(fail("start", c.failure))));
        else
            EXPECT_EQ(run, c.exit);
        std::vector<std::string> want;
        for (auto const& arg : c.want)
            want.push_back(arg == "<file>" ? file.string() : arg);
        EXPECT_EQ(fake.calls(), std::vector<std::vector<std::string>>{want});
    }
}

TEST(RunInstaller, ProgramThatCannotStartIsTheOsErrorText) {
    test::TempDir dir;
    test::write_file(dir / "setup.exe", "MZ");  // a Windows program does not run here
    auto run = run_installer(dir / "setup.exe", "");
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().message, "Permission denied (os error 13)");
    EXPECT_TRUE(fs::exists(dir / "setup.exe"));
}

TEST(InstallerExit, ReadsTheCodeAsSigned32Bits) {
    struct {
        std::uint32_t code;
        std::int32_t want;
    } const cases[] = {{0, 0}, {3010, 3010}, {0xC0000005u, -1073741819}, {0xFFFFFFFFu, -1}, {0x7FFFFFFFu, 2147483647}};
    for (auto const& c : cases)
        EXPECT_EQ(signed_exit_code(c.code), c.want) << c.code;

    process::Outcome exited;
    exited.exit_code = 3;
    EXPECT_EQ(installer_exit_code(exited), 3);
    process::Outcome killed;
    killed.signal = 9;
    EXPECT_EQ(installer_exit_code(killed), 137);
}

std::string chunk_of(std::string const& bytes) { return nlohmann::json{{"data", base64(bytes)}}.dump(); }

TEST(StoreInstall, ExitCodeReachesThePageAndTheFileGoes) {
    StoreShell shell;
    test::FakeProgram installer("recorder", {.exit_code = 7});
    std::string script = test::read_file(installer.path());
    ASSERT_TRUE(shell.call("zelvo_dorvan_begin",
                           nlohmann::json{{"filename", "tool.AppImage"}, {"total", script.size()}}.dump())
                    .ok);
    ASSERT_EQ(shell.call("zelvo_dorvan_chunk", chunk_of(script)), ok(std::to_string(script.size())));
    EXPECT_EQ(shell.call("zelvo_dorvan_install", R"({"kind":"appimage"})"), ok(R"({"exit":7})"));
    EXPECT_EQ(installer.calls().size(), 1u);
    EXPECT_FALSE(fs::exists(shell.folder() / "tool.AppImage"));
    EXPECT_EQ(shell.call("zelvo_dorvan_install"), err("no download in progress"));
}

// The program the opener hands the file to reads it after the opener ended.
TEST(StoreInstall, AFileHandedToTheOpenerStaysUntilItsNameBeginsAgainOrTheShellEnds) {
    test::FakeProgram opener("xdg-open", {.exit_code = 0});
    fs::path folder;
    {
        StoreShell shell;
        folder = shell.folder();
        auto install_deb = [&](char const* name) {
            ASSERT_TRUE(shell.call("zelvo_dorvan_begin", nlohmann::json{{"filename", name}}.dump()).ok);
            ASSERT_TRUE(shell.call("zelvo_dorvan_chunk", chunk_of("deb bytes")).ok);
            EXPECT_EQ(shell.call("zelvo_dorvan_install", R"({"kind":"deb"})"), ok(R"({"exit":0})"));
        };
        install_deb("a.deb");
        install_deb("b.deb");
        EXPECT_EQ(test::read_file(folder / "a.deb"), "deb bytes");

        // A begin of that name starts the file anew, and it is then the new download's.
        ASSERT_TRUE(shell.call("zelvo_dorvan_begin", R"({"filename":"a.deb"})").ok);
        EXPECT_EQ(test::read_file(folder / "a.deb"), "");
        EXPECT_TRUE(shell.slot()->with([](StoreDownload& d) { return !d.opened.contains(*d.path); }).value());
        EXPECT_TRUE(fs::exists(folder / "b.deb"));
    }
    EXPECT_FALSE(fs::exists(folder / "b.deb"));
    EXPECT_EQ(opener.calls().size(), 2u);
}

// While an installer runs from a file, a begin of that name must not replace
// it; another name proceeds.
TEST(StoreInstall, BeginOfTheRunningInstallersNameIsBusy) {
    StoreShell shell;
    test::TempDir pipes;
    fs::path started = pipes / "started", go = pipes / "go";
    ASSERT_EQ(mkfifo(started.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
    test::FakeProgram installer(
        "recorder", {.script = "echo up > '" + started.string() + "'; read x < '" + go.string() + "'"});
    std::string script = test::read_file(installer.path());

    ASSERT_TRUE(shell.call("zelvo_dorvan_begin", R"({"filename":"tool.AppImage"})").ok);
    ASSERT_TRUE(shell.call("zelvo_dorvan_chunk", chunk_of(script)).ok);
    auto install = shell.start("zelvo_dorvan_install");
    {
        std::ifstream up(started);  // opens once the installer runs
        std::string line;
        std::getline(up, line);
        EXPECT_EQ(line, "up");
    }
    EXPECT_EQ(shell.call("zelvo_dorvan_begin", R"({"filename":"tool.AppImage"})"), err("busy"));
    EXPECT_EQ(test::read_file(shell.folder() / "tool.AppImage"), script);
    EXPECT_TRUE(shell.call("zelvo_dorvan_begin", R"({"filename":"other.deb"})").ok);
    EXPECT_EQ(shell.call("zelvo_dorvan_cancel"), ok("null"));
    std::ofstream(go) << "go\n";

    EXPECT_EQ(install.get(), ok(R"({"exit":0})"));
    EXPECT_FALSE(fs::exists(shell.folder() / "tool.AppImage"));
    EXPECT_TRUE(shell.call("zelvo_dorvan_begin", R"({"filename":"tool.AppImage"})").ok);
}

}  // namespace
}  // namespace zelvo::dorvan
