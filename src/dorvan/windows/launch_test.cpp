#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8_path.h"
#include "src/dorvan/launch.h"
#include "tests/kit/kit.h"

namespace zelvo::dorvan {
namespace {

namespace fs = std::filesystem;

TEST(FindAppExe, PicksTheFirstProgramThatIsNoUninstaller) {
    struct {
        char const* name;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        char const* want;  // "" for none
    } const cases[] = {
        {"uninstallers skipped", {"unins000.exe", "Uninstall.exe", "Game.exe", "launcher.exe"}, {}, "Game.exe"},
        {"only an uninstaller", {"unins000.exe"}, {}, ""},
        {"ordinal order: upper case first", {"game.exe", "Launcher.exe"}, {}, "Launcher.exe"},
        {"extension in any case", {"readme.txt", "Tool.EXE"}, {}, "Tool.EXE"},
        {"entries of any kind", {"b.exe"}, {"a.exe"}, "a.exe"},
        {"subfolders not searched", {}, {"bin"}, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        for (auto const& f : c.files)
            test::write_file(dir / f, "");
        for (auto const& f : c.folders)
            fs::create_directory(dir / f);
        test::write_file(dir / "bin" / "deep.exe", "");
        auto found = find_app_exe(dir.path());
        ASSERT_TRUE(found);
        EXPECT_EQ(found->value_or(fs::path()), *c.want ? dir / c.want : fs::path());
    }
}

TEST(OpenCommand, HandsTheTargetToExplorerAsItIs) {
    // A name outside the ANSI code page must reach explorer unchanged.
    auto const command = open_command(utf8_path("C:\\Zelvo Games\\\u0628\u0627\u0632\u06cc.exe"));
    EXPECT_EQ(command.program, "explorer.exe");
    EXPECT_EQ(command.args, std::vector<std::string>{"C:\\Zelvo Games\\\u0628\u0627\u0632\u06cc.exe"});
    EXPECT_FALSE(command.hidden);
}

}  // namespace
}  // namespace zelvo::dorvan
