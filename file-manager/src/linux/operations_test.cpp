#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "base/os_error.h"
#include "file-manager/src/file_manager.h"
#include "file-manager/src/test_support.h"
#include "tests/kit/kit.h"

namespace zelvo::file_manager {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// GLib reads the trash location once per process: it is set before any test runs.
class TrashHome : public ::testing::Environment {
public:
    // mkdtemp writes the chosen name over the X's in place, so it needs the string's own writable
    // buffer.
    TrashHome() {
        std::string pattern = (fs::temp_directory_path() / "zelvo-trash-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            dir_ = pattern;
        setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    }
    // The error code overload does not throw, so leftovers in the trash cannot fail the run.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Reads the location back from the environment, so it may be called only after the constructor
    // has set it.
    static fs::path trash() { return fs::path(std::getenv("XDG_DATA_HOME")) / "Trash"; }

private:
    fs::path dir_;
};
// Registered while globals are initialised, before main runs the tests. GoogleTest takes ownership
// of the object, so nothing here deletes it.
[[maybe_unused]] auto* const trash_home = ::testing::AddGlobalTestEnvironment(new TrashHome);

std::string s(fs::path const& p) { return p.string(); }

// GoogleTest builds a new fixture for each test, so each starts with a folder of its own.
class FileOperations : public ::testing::Test {
protected:
    fs::path at(std::string_view name) const { return dir_ / name; }
    test::TempDir dir_;
};

TEST_F(FileOperations, RenameRefusesBadNamesAndTakenOnes) {
    test::write_file(at("a.txt"), "a");
    test::write_file(at("b.txt"), "b");
    fs::create_symlink(at("nowhere"), at("dangling"));
    struct {
        std::string name;
        std::string error;
    } const cases[] = {
        {"", kInvalidName},          {"x:y", kInvalidName},   {"x/y", kInvalidName}, {"x\\y", kInvalidName},
        {"a?", kInvalidName},        {"<a>", kInvalidName},   {"a|b", kInvalidName}, {"a\"", kInvalidName},
        {"*", kInvalidName},         {"a.txt", kNameTaken},   {"b.txt", kNameTaken},
        // A link that leads nowhere is still an item, and stays.
        {"dangling", kNameTaken},
    };
    // Each case has to be refused, since a rename that worked would take a.txt away from the cases
    // after it. Renaming a.txt to its own name is among them and counts as taken.
    for (auto const& c : cases)
        EXPECT_EQ(rename_item(s(at("a.txt")), c.name).error().message, c.error) << c.name;
    EXPECT_EQ(test::read_file(at("b.txt")), "b");
    EXPECT_TRUE(fs::is_symlink(at("dangling")));

    EXPECT_EQ(rename_item(s(at("a.txt")), "c.txt"), s(at("c.txt")));
    EXPECT_EQ(test::read_file(at("c.txt")), "a");
    // A source that is missing gives the system's error, not one of the naming errors.
    EXPECT_EQ(rename_item(s(at("gone.txt")), "d.txt").error().message, os_error_text(ENOENT));
}

TEST_F(FileOperations, NewFileTakesTheFirstFreeNameAndNeverFollowsALink) {
    test::write_file(at("New.txt"), "mine");
    test::write_file(at("New (2).txt"), "mine too");
    // The plain name and number 2 are taken, so the search ends at 3.
    EXPECT_EQ(new_file(s(at("New.txt"))), s(at("New (3).txt")));
    EXPECT_EQ(fs::file_size(at("New (3).txt")), 0u);
    EXPECT_EQ(test::read_file(at("New.txt")), "mine");

    // A dangling link at the name: the file it points to is never made.
    fs::create_symlink(at("victim.txt"), at("Note.txt"));
    EXPECT_EQ(new_file(s(at("Note.txt"))), s(at("Note (2).txt")));
    EXPECT_FALSE(fs::exists(at("victim.txt")));

    // Unlike make_folder, new_file does not create the parent.
    EXPECT_EQ(new_file(s(at("missing/x.txt"))).error().message, os_error_text(ENOENT));
}

TEST_F(FileOperations, MkdirMakesParentsAndFreeNames) {
    EXPECT_EQ(make_folder(s(at("p/q/r"))), s(at("p/q/r")));
    EXPECT_TRUE(fs::is_directory(at("p/q/r")));
    // The same request again does not answer with the existing folder but makes a numbered one
    // beside it.
    EXPECT_EQ(make_folder(s(at("p/q/r"))), s(at("p/q/r (2)")));
    test::write_file(at("file"), "");
    // A plain file stands where a parent folder is needed, so this fails before any numbered name
    // is tried.
    EXPECT_EQ(make_folder(s(at("file/sub"))).error().message, os_error_text(ENOTDIR));
}

TEST_F(FileOperations, EveryNameTaken) {
    fs::create_directory(at("full"));
    test::write_file(at("full/x"), "");
    // With the plain "x" above, this takes every name the search can offer: "x (2)" up to the last
    // number.
    for (int n = 2; n <= kLastFreeNameNumber; ++n)
        fs::create_directory(at("full/x (" + std::to_string(n) + ")"));
    // Nothing is made and nothing is written over.
    EXPECT_EQ(make_folder(s(at("full/x"))).error().message, os_error_text(EEXIST));
    // The same full folder gives two messages: make_folder turns it into the system's EEXIST text,
    // the others pass on kNoFreeName.
    EXPECT_EQ(new_file(s(at("full/x"))).error().message, kNoFreeName);
    test::write_file(at("x"), "source");
    // The source has the same final name, so copy and move both start at the taken "full/x".
    Paths sources{s(at("x"))};
    EXPECT_EQ(copy_items(sources, s(at("full"))).error().message, kNoFreeName);
    EXPECT_EQ(move_items(sources, s(at("full"))).error().message, kNoFreeName);
    EXPECT_EQ(test::read_file(at("x")), "source");
    EXPECT_TRUE(fs::is_regular_file(at("full/x")));
}

TEST_F(FileOperations, IntoItselfIsRefusedBeforeAnythingIsWritten) {
    fs::create_directories(at("a/sub"));
    fs::create_directory(at("ab"));
    test::write_file(at("f.txt"), "f");
    // Lets a destination lie inside "a" although its text does not say so.
    fs::create_directory_symlink(at("a/sub"), at("into-a"));
    fs::create_directory_symlink(at("a"), at("link-to-a"));
    struct {
        std::string source, dest;
        bool refused_copy, refused_move;
    } const cases[] = {
        {"a", "a/sub", true, true},
        {"a", "a", true, true},
        {"a/", "a/./sub/..", true, true},
        {"f.txt", "f.txt", true, true},
        // Through a link the dest still lies inside the source.
        {"a", "into-a", true, true},
        // A copy reads the link's folder; a move takes the link alone.
        {"link-to-a", "a/sub", true, false},
        {"a", "ab", false, false},
    };
    for (auto const& c : cases) {
        Paths sources{s(at(c.source))};
        auto copied = copy_items(sources, s(at(c.dest)));
        // Only the into-itself message counts as a refusal, so the last case must not give it, and
        // the folder check after the loop shows that the copy was really made.
        EXPECT_EQ(!copied && copied.error().message == kCopyIntoItself, c.refused_copy) << c.source << " " << c.dest;
        // A move that is allowed is not run, because it would take away a source that later cases
        // need.
        if (c.refused_move) {
            EXPECT_EQ(move_items(sources, s(at(c.dest))).error().message, kMoveIntoItself) << c.source;
        }
    }
    // "ab" begins with the same letter as "a" but is a sibling, so comparing bare text prefixes
    // would refuse it wrongly.
    EXPECT_TRUE(fs::is_directory(at("ab/a/sub")));
    EXPECT_FALSE(fs::exists(at("a/sub/a")));
}

TEST_F(FileOperations, MoveIntoItsOwnFolderRenamesAndStopsAtTheFirstFailure) {
    test::write_file(at("x.txt"), "x");
    test::write_file(at("y.txt"), "y");
    // The file itself holds the name x.txt in the destination, so the move ends at the next free
    // one. The answer counts sources, here 1.
    EXPECT_EQ(move_items(Paths{s(at("x.txt"))}, s(dir_.path())), 1u);
    EXPECT_EQ(test::read_file(at("x (2).txt")), "x");

    fs::create_directory(at("to"));
    // "/" has no final component and stops the loop at the second source. The first has moved by
    // then and stays moved, and the third is not reached.
    auto moved = move_items(Paths{s(at("x (2).txt")), "/", s(at("y.txt"))}, s(at("to")));
    EXPECT_EQ(moved.error().message, kBadSource);
    EXPECT_TRUE(fs::exists(at("to/x (2).txt")));
    EXPECT_TRUE(fs::exists(at("y.txt")));
    EXPECT_EQ(move_items(Paths{}, s(at("to"))), 0u);
    EXPECT_EQ(copy_items(Paths{}, s(at("to"))), 0u);
}

TEST_F(FileOperations, FailedMoveOnOneVolumeCopiesNothing) {
    fs::create_directory(at("folder"));
    test::write_file(at("folder/inside"), "i");
    // The rename fails for want of a destination: no copy is made there.
    auto moved = move_items(Paths{s(at("folder"))}, s(at("no/such/dest")));
    // Only a rename across file systems falls back to copying, and ENOENT is not that. A folder
    // copy would have made "no/such/dest", so its absence shows that none ran.
    EXPECT_EQ(moved.error().message, os_error_text(ENOENT));
    EXPECT_FALSE(fs::exists(at("no")));
    EXPECT_TRUE(fs::exists(at("folder/inside")));
}

TEST_F(FileOperations, MoveAcrossVolumesCopiesThenTrashesTheSource) {
    std::error_code ec;
    struct stat here, shm;
    // Different device numbers mean that a rename between the two folders fails with EXDEV, which
    // this test depends on.
    if (stat(dir_.path().c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second volume";
    std::string pattern = "/dev/shm/zelvo-fm-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern.data()));
    fs::path other = pattern;
    test::write_file(at("Photos/one.jpg"), "1");
    test::write_file(at("Photos/deep/two.jpg"), "22");

    EXPECT_EQ(move_items(Paths{s(at("Photos"))}, s(other)), 1u);
    EXPECT_EQ(test::read_file(other / "Photos/deep/two.jpg"), "22");
    EXPECT_FALSE(fs::exists(at("Photos")));
    bool in_trash = false;
    // Each trashed item has an info file whose Path line holds the original location. The trash is
    // shared with other tests, so all entries are searched.
    for (auto const& item : fs::directory_iterator(TrashHome::trash() / "info"))
        in_trash |= test::read_file(item.path()).find("Path=" + s(at("Photos")) + "\n") != std::string::npos;
    EXPECT_TRUE(in_trash);
    // This folder lies outside the fixture's own, so it has to be removed here.
    fs::remove_all(other, ec);
}

TEST_F(FileOperations, CopyDuplicatesFoldersAndFiles) {
    test::write_file(at("p/Photos/a.jpg"), "a");
    test::write_file(at("p/Photos/sub/b.jpg"), "bb");
    fs::create_symlink(at("p/Photos/a.jpg"), at("p/Photos/link.jpg"));
    // The destination is the folder that already holds Photos, so the copy becomes "Photos (2)".
    EXPECT_EQ(copy_items(Paths{s(at("p/Photos"))}, s(at("p"))), 1u);
    EXPECT_EQ(test::read_file(at("p/Photos (2)/sub/b.jpg")), "bb");
    // A link is copied as the plain file it leads to.
    EXPECT_FALSE(fs::is_symlink(at("p/Photos (2)/link.jpg")));
    EXPECT_EQ(test::read_file(at("p/Photos (2)/link.jpg")), "a");

    // A folder copy makes the missing destination; a file copy does not.
    EXPECT_EQ(copy_items(Paths{s(at("p/Photos"))}, s(at("new/place"))), 1u);
    EXPECT_TRUE(fs::exists(at("new/place/Photos/a.jpg")));
    EXPECT_EQ(copy_items(Paths{s(at("p/Photos/a.jpg"))}, s(at("nowhere"))).error().message, os_error_text(ENOENT));
}

TEST_F(FileOperations, CopyNeverWritesThroughALinkAtItsTarget) {
    test::write_file(at("src/x.txt"), "new");
    fs::create_directory(at("dest"));
    // The link's target does not exist. Opening dest/x.txt for creation without O_EXCL would
    // follow the link and make outside.txt.
    fs::create_symlink(at("outside.txt"), at("dest/x.txt"));
    EXPECT_EQ(copy_items(Paths{s(at("src/x.txt"))}, s(at("dest"))), 1u);
    EXPECT_FALSE(fs::exists(at("outside.txt")));
    EXPECT_EQ(test::read_file(at("dest/x (2).txt")), "new");
}

TEST_F(FileOperations, CopyEndsWithAnErrorOnLinkLoops) {
    // In the first case the link leads to a folder already being read. In the second the parent is
    // new to the copy, but it holds both the source and the half-made copy, and whichever is
    // listed first ends it.
    struct {
        char const* what;
        std::function<void(fs::path const&)> make;
    } const cases[] = {
        {"a link back to the source", [](fs::path const& src) { fs::create_directory_symlink(src, src / "loop"); }},
        {"a link to the source's parent, which holds the copy",
         [](fs::path const& src) { fs::create_directory_symlink(src.parent_path(), src / "up"); }},
    };
    for (auto const& c : cases) {
        // A folder for each case, since a failed copy leaves what it had made so far and the
        // second case reads the whole parent.
        test::TempDir dir;
        fs::path src = dir / "tree";
        test::write_file(src / "file", "f");
        c.make(src);
        auto copied = copy_items(Paths{s(src)}, s(dir.path()));
        ASSERT_FALSE(copied) << c.what;
        EXPECT_EQ(copied.error().message, os_error_text(ELOOP)) << c.what;
    }
}

TEST_F(FileOperations, CopyDepthIsBounded) {
    fs::path deep = at("deep");
    // "deep" is level 1 and the loop adds the rest, so the chain is exactly as long as the limit.
    // With a limit of 3 it would be deep/d/d.
    for (int level = 1; level < kCopyDepthLimit; ++level)
        deep /= "d";
    fs::create_directories(deep);
    EXPECT_EQ(copy_items(Paths{s(at("deep"))}, s(at("ok"))), 1u);
    // One level more, and the innermost folder is now past the limit.
    fs::create_directory(deep / "d");
    EXPECT_EQ(copy_items(Paths{s(at("deep"))}, s(at("too"))).error().message, os_error_text(ELOOP));
}

TEST_F(FileOperations, CopyOfASpecialFileFailsAtOnce) {
    fs::create_directory(at("src"));
    // No writer ever opens this pipe, so a plain blocking open of it would hang the test.
    ASSERT_EQ(mkfifo(s(at("src/pipe")).c_str(), 0600), 0);
    // Followed, this link leads to a device whose stream has no end. The copy has to stop on the
    // file type before it reads.
    fs::create_symlink("/dev/zero", at("src/zero.bin"));
    fs::create_directory(at("out"));
    EXPECT_EQ(copy_items(Paths{s(at("src/pipe"))}, s(at("out"))).error().message, os_error_text(ENOTSUP));
    EXPECT_EQ(copy_items(Paths{s(at("src/zero.bin"))}, s(at("out"))).error().message, os_error_text(ENOTSUP));
}

TEST_F(FileOperations, ANameThatAppearsMeanwhileIsNeverOverwritten) {
    test::write_file(at("f.txt"), "ours");
    constexpr int kRounds = 150;
    std::atomic<int> theirs{0};
    std::jthread rival([&] {
        // Goes for the numbers 2 to 151, the ones the copies try first. If the rival won them all,
        // the copies would need numbers up to 301.
        for (int n = 2; n <= kRounds + 1; ++n) {
            int fd = open(s(at("f (" + std::to_string(n) + ").txt")).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            // The rival also creates with O_EXCL, so it counts only files it made itself and never
            // touches one of the copies.
            if (fd >= 0) {
                (void)!write(fd, "theirs", 6);
                close(fd);
                ++theirs;
            }
        }
    });
    for (int i = 0; i < kRounds; ++i)
        ASSERT_TRUE(copy_items(Paths{s(at("f.txt"))}, s(dir_.path())));
    // The rival has to be done before the folder is listed, or files could appear during the
    // count.
    rival.join();
    int ours = 0, kept = 0;
    for (auto const& item : fs::directory_iterator(dir_.path())) {
        std::string content = test::read_file(item.path());
        ours += content == "ours";
        kept += content == "theirs";
    }
    // One file for each round and the original: 150 + 1 = 151. A smaller count would mean that the
    // rival's file and a copy shared a name.
    EXPECT_EQ(ours, kRounds + 1);
    EXPECT_EQ(kept, theirs.load());
}

std::vector<std::string> trash_info_paths() {
    std::vector<std::string> paths;
    std::error_code ec;
    // With an error code, a missing info folder gives an empty range instead of an exception.
    for (auto const& item : fs::directory_iterator(TrashHome::trash() / "info", ec)) {
        std::string info = test::read_file(item.path());
        // The newline in the search text ties the match to the start of a line. In "[Trash
        // Info]\nPath=/tmp/a\n" it is found at 12, the path starts at 12 + 6 = 18, and the next
        // newline at 24 leaves 6 characters.
        auto at = info.find("\nPath=");
        if (at != std::string::npos)
            paths.push_back(info.substr(at + 6, info.find('\n', at + 6) - at - 6));
    }
    return paths;
}

TEST_F(FileOperations, TrashMovesEveryItemOrNone) {
    test::write_file(at("one.txt"), "1");
    test::write_file(at("three.txt"), "3");
    fs::create_directory(at("folder"));
    // The bad path stands between two good ones, so an item trashed before or after the failure
    // would show up as missing.
    struct {
        char const* what;
        std::string bad;
    } const cases[] = {
        {"a parent folder that is missing", s(at("missing/two.txt"))},
        {"an item that is missing", s(at("folder/two.txt"))},
        {"a parent that is a file", s(at("one.txt/two.txt"))},
        {"an empty path", ""},
        {"a root", "/"},
        {"a path ending in ..", s(at("folder/.."))},
    };
    for (auto const& c : cases) {
        auto trashed = trash_items(Paths{s(at("one.txt")), c.bad, s(at("three.txt"))});
        ASSERT_FALSE(trashed) << c.what;
        EXPECT_TRUE(trashed.error().message.starts_with(kTrashFailed)) << trashed.error().message;
        EXPECT_TRUE(fs::exists(at("one.txt"))) << c.what;
        EXPECT_TRUE(fs::exists(at("three.txt"))) << c.what;
        EXPECT_TRUE(fs::exists(at("folder"))) << c.what;
    }
    // Checks the trash itself as well: no entry may come from this test's folder after the
    // refusals.
    for (std::string const& trashed : trash_info_paths())
        EXPECT_FALSE(trashed.starts_with(s(dir_.path()))) << trashed;

    // A relative path is taken against the working folder.
    Result<std::size_t> trashed;
    {
        // The relative name means something only while this block lasts. The checks after it use
        // absolute paths.
        test_support::ScopedCwd cwd(dir_.path());
        trashed = trash_items(Paths{s(at("one.txt")), "three.txt"});
    }
    EXPECT_EQ(trashed, 2u);
    EXPECT_FALSE(fs::exists(at("one.txt")));
    EXPECT_FALSE(fs::exists(at("three.txt")));
    auto info = trash_info_paths();
    // The relative source has to be recorded by its absolute path as well, or it could not be put
    // back.
    EXPECT_NE(std::ranges::find(info, s(at("one.txt"))), info.end());
    EXPECT_NE(std::ranges::find(info, s(at("three.txt"))), info.end());
    EXPECT_EQ(trash_items(Paths{}), 0u);
}

TEST_F(FileOperations, OpenHandsAnAbsolutePathToTheOpenerWithoutWaiting) {
    // The opener runs for 30 s unless the test lets it go, which it does once
    // the open has answered.
    test::TempDir gate;
    // The script polls for the gate file, at most 600 times with 0.05 s between, so it ends by
    // itself even if the test stops early.
    test::FakeProgram opener("xdg-open", {.script = "i=0; while [ ! -e '" + (gate / "go").string() +
                                                    "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done"});
    test_support::ScopedCwd cwd(dir_.path());
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(open_item("-rf"));
    // An open that waited for the program would take the full 30 s, so 10 s tells the two apart
    // with room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    test::write_file(gate / "go", "");
    EXPECT_TRUE(opener.wait_for_runs(1));
    ASSERT_EQ(opener.calls().size(), 1u);
    // One argument, and it starts with "/", so the opener cannot take "-rf" for options.
    EXPECT_EQ(opener.calls()[0], Paths{s(at("-rf"))});
}

TEST_F(FileOperations, OpenWithoutAnOpenerAnswersTheSystemError) {
    test::TempDir empty;
    char const* old = std::getenv("PATH");
    // Copied, because the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    std::string saved = old ? old : "";
    setenv("PATH", empty.path().c_str(), 1);
    auto opened = open_item(s(at("x")));
    // Restored before the check, so later tests find their programs whatever the outcome.
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(opened.error().message, os_error_text(ENOENT));
}

}  // namespace
}  // namespace zelvo::file_manager
