#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "src/dorvan/launch.h"
#include "src/dorvan/test_shell.h"

namespace zelvo::dorvan {
namespace {

namespace fs = std::filesystem;
using namespace testing;

TEST(FindAppExe, PicksTheFirstProgramThatIsNoUninstaller) {
    struct {
        char const* name;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        char const* want;  // "" for none
    } const cases[] = {
        {"uninstallers skipped", {"unins000.exe", "Uninstall.exe", "Game.exe", "launcher.exe"}, {}, "Game.exe"},
        {"only an uninstaller", {"unins000.exe"}, {}, ""},
        {"ordinal order: upper case first", {"game.exe", "Game.exe"}, {}, "Game.exe"},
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

// A folder whose path holds no maker word (a TempDir's name does).
class PlainDir {
public:
    PlainDir() {
        std::string pattern = (fs::temp_directory_path() / "store-launch-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~PlainDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

TEST(LaunchTarget, ChecksTheWordThePathAndTheFolder) {
    PlainDir dir;
    test::write_file(dir / "ZELVO Games/Game.exe", "");
    test::write_file(dir / "ZELVO Games/unins000.exe", "");
    test::write_file(dir / "zelvo-only/unins000.exe", "");
    test::write_file(dir / "zelvo-notes.txt", "");
    test::write_file(dir / "\u0632\u0644\u0648\u0648/b.txt", "");
    test::write_file(dir / "plain/app.exe", "");

    struct {
        char const* name;
        std::string path;
        std::string want;  // the target, or the error text
        bool ok;
    } const cases[] = {
        {"folder, word in upper case", dir / "ZELVO Games", dir / "ZELVO Games/Game.exe", true},
        {"quoted folder", "\"" + (dir / "ZELVO Games") + "\"", dir / "ZELVO Games/Game.exe", true},
        {"a file is itself", dir / "zelvo-notes.txt", dir / "zelvo-notes.txt", true},
        {"word in Persian", dir / "\u0632\u0644\u0648\u0648/b.txt", dir / "\u0632\u0644\u0648\u0648/b.txt", true},
        {"no maker word", dir / "plain/app.exe", "not a Zelvo program", false},
        {"missing", dir / "zelvo-gone.exe", "not installed", false},
        {"only an uninstaller", dir / "zelvo-only", "no program in this folder", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = launch_target(c.path);
        if (c.ok) {
            ASSERT_TRUE(target) << target.error().message;
            EXPECT_EQ(*target, fs::path(c.want));
        } else {
            ASSERT_FALSE(target);
            EXPECT_EQ(target.error().message, c.want);
        }
    }
}

TEST(LaunchCommand, HandsTheProgramToTheSystemOpener) {
    StoreShell shell;
    test::TempDir dir;
    // The fake touches the mark only after it has recorded its arguments.
    test::FakeProgram opener("xdg-open", {.script = "touch '" + (dir / "recorded").string() + "'"});
    test::write_file(dir / "App" / "App.exe", "");
    EXPECT_EQ(shell.call("zelvo_dorvan_launch", nlohmann::json{{"path", (dir / "App").string()}}.dump()), ok("null"));
    // The opener is not waited for: give its run time to be recorded.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(dir / "recorded") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(opener.calls(), (std::vector<std::vector<std::string>>{{(dir / "App" / "App.exe").string()}}));
    EXPECT_EQ(shell.call("zelvo_dorvan_launch", "{}"),
              err("invalid args `path` for command `zelvo_dorvan_launch`: command zelvo_dorvan_launch missing "
                  "required key path"));
}

}  // namespace
}  // namespace zelvo::dorvan
