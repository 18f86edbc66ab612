#include <filesystem>
#include <string>
#include <vector>

#include <stdlib.h>

#include <gtest/gtest.h>

#include "src/dorvan/launch.h"
#include "src/dorvan/test_shell.h"

namespace zelvo::dorvan {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Calls = std::vector<std::vector<std::string>>;

enum class Kind { Program, Plain, Folder, BrokenLink, Loop, LinkToProgram };

void make(fs::path const& at, Kind kind) {
    switch (kind) {
        case Kind::Program:
        case Kind::Plain:
            test::write_file(at, "#!/bin/sh\n");
            fs::permissions(at, kind == Kind::Program ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
            break;
        case Kind::Folder: fs::create_directories(at); break;
        case Kind::BrokenLink: fs::create_symlink(at.parent_path() / "gone", at); break;
        case Kind::Loop: fs::create_symlink(at.filename(), at); break;
        case Kind::LinkToProgram:
            make(at.parent_path() / "bin" / "real", Kind::Program);
            fs::create_symlink("bin/real", at);
            break;
    }
}

TEST(FindAppExe, PicksTheFirstExecutableFileThatIsNoUninstaller) {
    struct Entry {
        char const* name;
        Kind kind;
    };
    struct {
        char const* name;
        std::vector<Entry> entries;
        char const* want;  // "" for none
    } const cases[] = {
        {"uninstallers skipped",
         {{"unins000", Kind::Program}, {"Uninstall", Kind::Program}, {"Game", Kind::Program}, {"launcher", Kind::Program}},
         "Game"},
        {"only an uninstaller", {{"unins000.exe", Kind::Program}}, ""},
        {"ordinal order: upper case first", {{"game", Kind::Program}, {"Game", Kind::Program}}, "Game"},
        {".exe marks nothing", {{"App.exe", Kind::Plain}, {"app", Kind::Program}}, "app"},
        {"folders are no programs", {{"a", Kind::Folder}, {"b", Kind::Program}}, "b"},
        {"unreadable entries skipped, the rest listed",
         {{"a", Kind::BrokenLink}, {"aa", Kind::Loop}, {"b", Kind::Program}},
         "b"},
        {"a link to a program is one", {{"a", Kind::LinkToProgram}, {"c", Kind::Program}}, "a"},
        {"nothing to run", {{"readme", Kind::Plain}}, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        for (auto const& e : c.entries)
            make(dir / e.name, e.kind);
        make(dir / "sub" / "deep", Kind::Program);  // subfolders are not searched
        auto found = find_app_exe(dir.path());
        ASSERT_TRUE(found) << found.error().message;
        EXPECT_EQ(found->value_or(fs::path()), *c.want ? dir / c.want : fs::path());
    }
    test::TempDir dir;
    EXPECT_EQ(find_app_exe(dir / "missing").error().message, "No such file or directory (os error 2)");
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
    make(dir / "ZELVO Games/Game", Kind::Program);
    make(dir / "ZELVO Games/unins000", Kind::Program);
    make(dir / "zelvo-only/unins000", Kind::Program);
    make(dir / "zelvo-windows/Game.exe", Kind::Plain);
    test::write_file(dir / "zelvo-notes.txt", "");
    test::write_file(dir / "\u0632\u0644\u0648\u0648/b.txt", "");
    make(dir / "plain/app", Kind::Program);

    struct {
        char const* name;
        std::string path;
        std::string want;  // the target, or the error text
        bool ok;
    } const cases[] = {
        {"folder, word in upper case", dir / "ZELVO Games", dir / "ZELVO Games/Game", true},
        {"quoted folder", "\"" + (dir / "ZELVO Games") + "\"", dir / "ZELVO Games/Game", true},
        {"a file is itself", dir / "zelvo-notes.txt", dir / "zelvo-notes.txt", true},
        {"word in Persian", dir / "\u0632\u0644\u0648\u0648/b.txt", dir / "\u0632\u0644\u0648\u0648/b.txt", true},
        {"no maker word", dir / "plain/app", "not a Zelvo program", false},
        {"missing", dir / "zelvo-gone.exe", "not installed", false},
        {"only an uninstaller", dir / "zelvo-only", "no program in this folder", false},
        {"a Windows program is none here", dir / "zelvo-windows", "no program in this folder", false},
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

TEST(LaunchCommand, StartsAProgramItselfAndHandsOtherFilesToTheOpener) {
    StoreShell shell;
    test::TempDir dir;  // its name holds the maker word
    test::FakeProgram opener("xdg-open");
    // A program of its own, in a folder of its own; it writes where it ran.
    test::FakeProgram program("Game", {.script = "pwd > '" + (dir / "ran-in").string() + "'"});
    test::write_file(dir / "notes.txt", "");

    struct {
        char const* name;
        std::string path;
        std::size_t program_runs, opener_runs;
    } const cases[] = {
        {"a folder's program", program.bin().string(), 1, 0},
        {"a program named", program.path().string(), 2, 0},
        {"a file that is no program", (dir / "notes.txt").string(), 2, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shell.call("zelvo_dorvan_launch", nlohmann::json{{"path", c.path}}.dump()), ok("null"));
        // Neither is waited for by the command: the test waits for their runs.
        EXPECT_TRUE(program.wait_for_runs(c.program_runs));
        EXPECT_TRUE(opener.wait_for_runs(c.opener_runs));
        EXPECT_EQ(program.calls().size(), c.program_runs);
        EXPECT_EQ(opener.calls().size(), c.opener_runs);
    }
    EXPECT_EQ(program.calls(), (Calls{{}, {}}));
    EXPECT_EQ(test::read_file(dir / "ran-in"), program.bin().string() + "\n");
    EXPECT_EQ(opener.calls(), (Calls{{(dir / "notes.txt").string()}}));

    EXPECT_EQ(shell.call("zelvo_dorvan_launch", "{}"),
              err("invalid args `path` for command `zelvo_dorvan_launch`: command zelvo_dorvan_launch missing "
                  "required key path"));
}

}  // namespace
}  // namespace zelvo::dorvan
