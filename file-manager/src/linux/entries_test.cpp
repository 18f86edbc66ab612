/*
 * Checks listings, single entries, roots and the user-dirs parser against real files, links and
 * environment variables. Each test builds its tree in a temporary folder, calls the function, and
 * compares either the structs or their JSON form. The tests of roots() also replace HOME and
 * XDG_CONFIG_HOME, and some tests change the working folder; scoped objects hold those changes.
 * Both are shared by the whole process, so such tests must not run side by side in threads.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/os_error.h"
#include "file-manager/src/file_manager.h"
#include "file-manager/src/test_support.h"
#include "file-manager/src/linux/user_dirs.h"
#include "tests/kit/kit.h"

namespace zelvo::file_manager {
namespace {

namespace fs = std::filesystem;

// Changes one environment variable for the life of the object; nullopt unsets it. The name is kept
// as a pointer, not copied, so it must outlive the object, as a string literal does.
class ScopedEnv {
public:
    ScopedEnv(char const* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied before the change, because setenv and unsetenv may invalidate
        // the text that getenv points to.
        if (char const* old = std::getenv(name))
            old_ = old;
        value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }
    // A variable that was unset before is unset again, not left as an empty string.
    ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    char const* name_;
    std::optional<std::string> old_;
};

using test_support::listed_names;
using test_support::only_entry;
using test_support::ScopedCwd;

TEST(FolderListing, FoldersFirstThenNamesWithTheFolderPathKept) {
    test::TempDir dir;
    for (auto name : {"b.txt", "a.txt", "\u00c4.txt", "file10", "file9"})
        test::write_file(dir / name, "x");
    fs::create_directory(dir / "B");
    fs::create_directory(dir / "A");

    // The two extra separators check that the path is handed back as given, while the parent is
    // still the folder above and not the folder itself.
    std::string path = dir.path().string() + "//";
    auto listing = list_folder(path);
    ASSERT_TRUE(listing) << listing.error().message;
    EXPECT_EQ(listed_names(*listing),
              (std::vector<std::string>{"A", "B", "a.txt", "b.txt", "file10", "file9", "\u00c4.txt"}));
    EXPECT_EQ(listing->path, path);
    EXPECT_EQ(listing->parent, dir.path().parent_path().string());
    // The folder's own separators stay; the name follows the last one.
    EXPECT_EQ(only_entry(*listing, "a.txt").path, path + "a.txt");
    EXPECT_EQ(to_json(*listing)["entries"][0]["dir"], true);
}

TEST(FolderListing, LinksDescribeTheirTargetWhenTheyReachIt) {
    test::TempDir dir;
    fs::create_directory(dir / "target");
    test::write_file(dir / "file.txt", "12345");
    fs::create_directory_symlink(dir / "target", dir / "to-folder");
    fs::create_directory_symlink(dir / "target", dir / ".hidden-link");
    fs::create_symlink(dir / "file.txt", dir / "to-file");
    // The target is never created, so following this link fails and the entry must fall back to
    // the link itself.
    fs::create_symlink(dir / "missing", dir / "dangling");

    auto listing = list_folder(dir.path().string());
    ASSERT_TRUE(listing);
    // `dir` and `size` come from the target: to-file reports the 5 bytes of file.txt, and folders
    // report 0. `link` and `hidden` belong to the listed name, so .hidden-link is hidden although
    // its target is not.
    struct {
        char const* name;
        bool dir, link, hidden;
        std::uint64_t size;
    } const cases[] = {
        {"to-folder", true, true, false, 0},
        {".hidden-link", true, true, true, 0},
        {"to-file", false, true, false, 5},
        // The link itself: its size is the length of the target text.
        {"dangling", false, true, false, (dir / "missing").string().size()},
        {"target", true, false, false, 0},
    };
    for (auto const& c : cases) {
        FmEntry e = only_entry(*listing, c.name);
        EXPECT_EQ(e.dir, c.dir) << c.name;
        EXPECT_EQ(e.link, c.link) << c.name;
        EXPECT_EQ(e.hidden, c.hidden) << c.name;
        EXPECT_EQ(e.size, c.size) << c.name;
    }
}

TEST(FolderListing, TimesBefore1970AreZero) {
    test::TempDir dir;
    test::write_file(dir / "old.txt", "x");
    // One day before 1970. utimensat takes the access time first and the modification time second;
    // entry_at reports the second.
    timespec times[2] = {{-86400, 0}, {-86400, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "old.txt").c_str(), times, 0), 0);
    test::write_file(dir / "new.txt", "x");
    timespec recent[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "new.txt").c_str(), recent, 0), 0);

    EXPECT_EQ(entry_at((dir / "old.txt").string())->modified, 0u);
    EXPECT_EQ(entry_at((dir / "new.txt").string())->modified, 1700000000u);
}

TEST(FolderListing, ReadOnlyIsWhatWeMayNotWrite) {
    // Root passes the write check whatever the mode bits say, so the expectation below would fail
    // for it.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write every file";
    test::TempDir dir;
    test::write_file(dir / "locked.txt", "x");
    fs::permissions(dir / "locked.txt", fs::perms::owner_read);
    EXPECT_TRUE(entry_at((dir / "locked.txt").string())->readonly);
}

TEST(FolderListing, FailuresAndEmptyFolders) {
    test::TempDir dir;
    test::write_file(dir / "file.txt", "x");
    fs::create_directory(dir / "empty");

    EXPECT_EQ(list_folder((dir / "missing").string()).error().message, os_error_text(ENOENT));
    EXPECT_EQ(list_folder((dir / "file.txt").string()).error().message, os_error_text(ENOTDIR));
    // The length 2 keeps the zero byte in the string. The part before it names a folder that
    // exists, so the error shows that the path is refused and not cut short.
    EXPECT_EQ(list_folder(dir.path().string() + std::string("\0x", 2)).error().message, os_error_text(EINVAL));
    auto empty = list_folder((dir / "empty").string());
    ASSERT_TRUE(empty);
    // An empty folder must give an empty JSON array, not null.
    EXPECT_EQ(to_json(*empty)["entries"], nlohmann::json::array());
    EXPECT_FALSE(entry_at((dir / "missing").string()));
}

TEST(FolderListing, ParentOfRootAndOfARelativeName) {
    test::TempDir dir;
    fs::create_directory(dir / "docs");
    ScopedCwd cwd(dir.path());
    // A relative name without a separator has the empty parent, whereas the root has none, which
    // JSON shows as null.
    EXPECT_EQ(to_json(*list_folder("docs"))["parent"], "");
    EXPECT_EQ(to_json(*list_folder("/"))["parent"], nullptr);
}

TEST(Roots, HomeFirstThenUserFoldersThatExist) {
    test::TempDir home;
    for (auto name : {"Desktop", "Music", "Elsewhere/Docs", "Pictures"})
        fs::create_directories(home / name);
    // Documents moved, Pictures switched off (the home folder itself), Videos missing.
    test::write_file(home / ".config/user-dirs.dirs",
                     "# written by xdg-user-dirs-update\n"
                     "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere/Docs\"\n"
                     "XDG_PICTURES_DIR=\"$HOME/\"\n");
    ScopedEnv h("HOME", home.path().string());
    // This must be unset as well, or a value from the surrounding session would be used in place
    // of the .config folder written above.
    ScopedEnv c("XDG_CONFIG_HOME", std::nullopt);

    auto r = to_json(roots());
    auto h_path = home.path().string();
    // The file names neither Desktop nor Music, so these come from the default names. The Pictures
    // folder exists and is still left out, because the file points it at home.
    EXPECT_EQ(r["places"], nlohmann::json::parse(R"([{"id":"home","path":")" + h_path + R"("},{"id":"desktop","path":")" +
                                                 h_path + R"(/Desktop"},{"id":"documents","path":")" + h_path +
                                                 R"(/Elsewhere/Docs"},{"id":"music","path":")" + h_path +
                                                 R"(/Music"}])"));
    EXPECT_EQ(r["sep"], "/");
    // Only the first drive is checked; the others depend on the mounts of the machine.
    EXPECT_EQ(r["drives"][0], nlohmann::json::parse(R"({"name":"/","path":"/"})"));
}

TEST(Roots, WithoutHomeThePlacesAreRelativeToTheWorkingFolder) {
    test::TempDir dir;
    fs::create_directory(dir / "Downloads");
    ScopedEnv h("HOME", std::nullopt);
    ScopedEnv c("XDG_CONFIG_HOME", std::nullopt);
    // With HOME unset the place becomes the bare name "Downloads", which is found only from inside
    // this folder.
    ScopedCwd cwd(dir.path());
    EXPECT_EQ(to_json(roots())["places"],
              nlohmann::json::parse(R"([{"id":"home","path":""},{"id":"downloads","path":"Downloads"}])"));
}

TEST(UserDirs, ParsesTheFreedesktopFile) {
    // The first three lines are kept, showing leading blanks, a trailing slash and escaped quotes.
    // The rest are dropped in turn: a relative path, a comment, a name that merely starts like
    // $HOME, and a value with no closing quote.
    auto dirs = parse_user_dirs(
        "  XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
        "XDG_MUSIC_DIR=\"/srv/music/\"\n"
        "XDG_VIDEOS_DIR=\"$HOME/My \\\"Films\\\"\"\n"
        "XDG_DOWNLOAD_DIR=\"relative/dl\"\n"
        "#XDG_PICTURES_DIR=\"$HOME/Pics\"\n"
        "XDG_DOCUMENTS_DIR=\"$HOMEWORK\"\n"
        "XDG_TEMPLATES_DIR=\"$HOME/unterminated\n",
        "/home/u");
    EXPECT_EQ(dirs, (std::map<std::string, std::string>{{"XDG_DESKTOP_DIR", "/home/u/Schreibtisch"},
                                                        {"XDG_MUSIC_DIR", "/srv/music"},
                                                        {"XDG_VIDEOS_DIR", "/home/u/My \"Films\""}}));
}

}  // namespace
}  // namespace zelvo::file_manager
