#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "base/utf8_path.h"
#include "base/windows/utf16.h"
#include "file-manager/src/file_manager.h"
#include "file-manager/src/test_support.h"
#include "file-manager/src/windows/folder_link_for_tests.h"
#include "tests/kit/kit.h"
#include "tests/kit/windows/kit.h"

namespace zelvo::file_manager {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedCwd;
using Paths = std::vector<std::string>;
using test_links::under_wine;

std::string u(fs::path const& p) { return path_utf8(p); }

class WindowsOperations : public ::testing::Test {
protected:
    // Forward slashes and backslashes both work in name, since a Windows path takes either as a
    // separator.
    fs::path at(std::string_view name) const { return dir_ / name; }
    std::string s(std::string_view name) const { return u(at(name)); }
    // Must stay declared above links_: members are destroyed in reverse order, so the links go
    // while their folders still exist.
    test::TempDir dir_;
    test_links::FolderLinks links_;  // gone before the folders that hold them
};

TEST_F(WindowsOperations, RenameRefusesBadNamesAndTakenOnesInAnyLetterCase) {
    test::write_file(at("a.txt"), "a");
    test::write_file(at("b.txt"), "b");
    struct {
        std::string name;
        std::string error;
    } const cases[] = {
        {"", kInvalidName},        {"x:y", kInvalidName},   {"x/y", kInvalidName}, {"x\\y", kInvalidName},
        {"a?", kInvalidName},      {"<a>", kInvalidName},   {"a|b", kInvalidName}, {"a\"", kInvalidName},
        {"*", kInvalidName},       {"a.txt", kNameTaken},   {"A.TXT", kNameTaken}, {"A.txt", kNameTaken},
        {"B.Txt", kNameTaken},
    };
    // One source serves all cases because a refused rename must leave it in place. "A.TXT" differs
    // from the source only in letter case and still counts as taken, so an item cannot be renamed
    // to another casing of its own name.
    for (auto const& c : cases)
        EXPECT_EQ(rename_item(s("a.txt"), c.name).error().message, c.error) << c.name;
    EXPECT_EQ(test::read_file(at("b.txt")), "b");
    EXPECT_EQ(test::read_file(at("a.txt")), "a");

    // A rename that succeeds answers with the full new path, not just the name.
    EXPECT_EQ(rename_item(s("a.txt"), "c.txt"), s("c.txt"));
    EXPECT_EQ(test::read_file(at("c.txt")), "a");
    // The new name is valid and free here, so the error comes from the system failing to find the
    // source.
    EXPECT_EQ(rename_item(s("gone.txt"), "d.txt").error().message, win::windows_error_text(ERROR_FILE_NOT_FOUND));
}

TEST_F(WindowsOperations, NewFileAndFolderTakeTheFirstFreeName) {
    test::write_file(at("New.txt"), "mine");
    test::write_file(at("new (2).TXT"), "mine too");
    // The number goes before the extension and counting starts at 2. "New.txt" is taken, and "new
    // (2).TXT" blocks "New (2).txt" because names are compared without regard to case, which
    // leaves 3.
    EXPECT_EQ(new_file(s("New.txt")), s("New (3).txt"));
    EXPECT_EQ(fs::file_size(at("New (3).txt")), 0u);
    EXPECT_EQ(test::read_file(at("New.txt")), "mine");
    // new_file does not create missing parent folders, whereas make_folder below creates the whole
    // chain.
    EXPECT_EQ(new_file(s("missing\\x.txt")).error().message, win::windows_error_text(ERROR_PATH_NOT_FOUND));

    EXPECT_EQ(make_folder(s("p\\q\\r")), s("p\\q\\r"));
    EXPECT_TRUE(fs::is_directory(at("p/q/r")));
    // The "r" made just above already holds this name in another case. The answer keeps the casing
    // that was asked for and adds the number.
    EXPECT_EQ(make_folder(s("p\\q\\R")), s("p\\q\\R (2)"));
    // A file stands where the parent folder would have to be, so the chain cannot be made.
    EXPECT_FALSE(make_folder(s("New.txt\\sub")));
}

TEST_F(WindowsOperations, EveryNameTaken) {
    fs::create_directory(at("full"));
    test::write_file(at("full/x"), "");
    // Together with the plain "x" this uses up every candidate name. The loop asserts rather than
    // expects, because a single gap would give the calls below a free name. The fillers are
    // folders while "x" is a file, so either kind has to count as taken.
    for (int n = 2; n <= kLastFreeNameNumber; ++n)
        ASSERT_TRUE(CreateDirectoryW((at("full") / ("x (" + std::to_string(n) + ")")).c_str(), nullptr));
    // Nothing is made and nothing is written over.
    EXPECT_EQ(make_folder(s("full\\x")).error().message, win::windows_error_text(ERROR_ALREADY_EXISTS));
    // Running out of names is reported differently by caller: make_folder above gives the system's
    // text, while creating a file, copying and moving give kNoFreeName.
    EXPECT_EQ(new_file(s("full\\x")).error().message, kNoFreeName);
    test::write_file(at("x"), "source");
    Paths sources{s("x")};
    EXPECT_EQ(copy_items(sources, s("full")).error().message, kNoFreeName);
    EXPECT_EQ(move_items(sources, s("full")).error().message, kNoFreeName);
    EXPECT_EQ(test::read_file(at("x")), "source");
    EXPECT_TRUE(fs::is_regular_file(at("full/x")));
}

TEST_F(WindowsOperations, IntoItselfIsRefusedBeforeAnythingIsWritten) {
    fs::create_directories(at("a/sub"));
    fs::create_directory(at("ab"));
    test::write_file(at("f.txt"), "f");
    // The link lies beside "a" but leads inside it, so comparing the path text alone would miss
    // that the destination is within the source.
    ASSERT_TRUE(links_.make(at("into-a"), at("a/sub")));
    struct {
        std::string source, dest;
        bool refused;
    } const cases[] = {
        {"a", "a\\sub", true},
        {"a", "A\\SUB", true},
        {"a", "a", true},
        {"a\\", "a/./sub/..", true},
        {"f.txt", "F.TXT", true},
        // Through a link the dest still lies inside the source.
        {"a", "into-a", true},
        {"a", "ab", false},
    };
    // The order matters: the only case that writes comes last, so the refused ones run against an
    // untouched tree. "ab" begins with the same letter as "a" without being inside it, which
    // catches a plain prefix comparison.
    for (auto const& c : cases) {
        Paths sources{s(c.source)};
        auto copied = copy_items(sources, s(c.dest));
        // For the accepted case this only rules out the into-itself error; the check for
        // "ab/a/sub" after the loop shows that the copy was really made.
        EXPECT_EQ(!copied && copied.error().message == kCopyIntoItself, c.refused) << c.source << " " << c.dest;
        // The move is tried only where it must be refused, since a successful one would take "a"
        // away.
        if (c.refused) {
            EXPECT_EQ(move_items(sources, s(c.dest)).error().message, kMoveIntoItself) << c.source << " " << c.dest;
        }
    }
    EXPECT_TRUE(fs::is_directory(at("ab/a/sub")));
    // A copy that began before the refusal would have left a nested "a" here.
    EXPECT_FALSE(fs::exists(at("a/sub/a")));
    // The drive's own name in another case is the same drive.
    std::string lower = s("a");
    // The first character is the drive letter of the absolute path. The cast is needed because
    // tolower is undefined for negative char values.
    lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
    EXPECT_EQ(copy_items(Paths{s("a")}, lower + "\\sub").error().message, kCopyIntoItself);
}

TEST_F(WindowsOperations, MoveOnOneVolumeRenamesAndStopsAtTheFirstFailure) {
    test::write_file(at("x.txt"), "x");
    test::write_file(at("y.txt"), "y");
    fs::create_directories(at("folder/inner"));
    test::write_file(at("folder/inner/file"), "f");
    // Into its own folder: the first free name, in whatever case the folder is given.
    EXPECT_EQ(move_items(Paths{s("x.txt")}, u(dir_.path())), 1u);
    // The file's own old name counts as taken, so moving "x.txt" into the folder it is already in
    // renames it to "x (2).txt".
    EXPECT_EQ(test::read_file(at("x (2).txt")), "x");

    fs::create_directory(at("to"));
    EXPECT_EQ(move_items(Paths{s("folder")}, s("TO")), 1u);
    EXPECT_EQ(test::read_file(at("to/folder/inner/file")), "f");
    EXPECT_FALSE(fs::exists(at("folder")));

    // Sources are handled in order and nothing is rolled back: the first file is already in "to"
    // when the drive root is refused, and "y.txt" after it is never reached.
    auto moved = move_items(Paths{s("x (2).txt"), "C:\\", s("y.txt")}, s("to"));
    EXPECT_EQ(moved.error().message, kBadSource);
    EXPECT_TRUE(fs::exists(at("to/x (2).txt")));
    EXPECT_TRUE(fs::exists(at("y.txt")));
    // A missing destination: the rename fails and no copy is made there.
    EXPECT_EQ(move_items(Paths{s("y.txt")}, s("no\\such")).error().message,
              win::windows_error_text(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(fs::exists(at("y.txt")));
    // An empty list is a success that counts zero items, not an error.
    EXPECT_EQ(move_items(Paths{}, s("to")), 0u);
    EXPECT_EQ(copy_items(Paths{}, s("to")), 0u);
}

// A folder on another volume than the temporary folder: under wine, Linux's
// shared memory (Z: is the Linux root). None when there is no such folder.
class OtherVolume {
public:
    // Leaves path_ empty outside wine, without the shared memory folder or when the folder cannot
    // be created; the test then skips.
    OtherVolume() {
        fs::path base = L"Z:\\dev\\shm";
        std::error_code ec;
        if (!under_wine() || !fs::is_directory(base, ec))
            return;
        // The process id and tick count keep runs that share this folder from using the same name.
        fs::path folder = base / ("zelvo-fm-" + std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(GetTickCount64()));
        // Set only after the folder was really created, so the destructor never removes one that
        // belongs to somebody else.
        if (CreateDirectoryW(folder.c_str(), nullptr))
            path_ = folder;
    }
    ~OtherVolume() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    fs::path const& path() const { return path_; }

private:
    fs::path path_;
};

TEST_F(WindowsOperations, MoveToAnotherVolumeCopiesThenRecyclesTheSource) {
    OtherVolume other;
    if (other.path().empty())
        GTEST_SKIP() << "no second volume";
    test::write_file(at("Photos/one.jpg"), "1");
    test::write_file(at("Photos/deep/two.jpg"), "22");
    auto moved = move_items(Paths{s("Photos")}, u(other.path()));
    // The whole copy is there either way.
    EXPECT_EQ(test::read_file(other.path() / "Photos" / "deep" / "two.jpg"), "22");
    if (under_wine()) {
        // No recycle bin: the failure path keeps the source beside its copy.
        ASSERT_FALSE(moved);
        // Only the start of the message is compared, because the rest depends on which shell step
        // fails and on the system's text for it.
        EXPECT_TRUE(moved.error().message.starts_with(std::string(kTrashFailed) + "the shell")) << moved.error().message;
        EXPECT_TRUE(fs::exists(at("Photos/deep/two.jpg")));
        return;
    }
    EXPECT_EQ(moved, 1u);
    EXPECT_FALSE(fs::exists(at("Photos")));
}

TEST_F(WindowsOperations, CopyDuplicatesFoldersAndFilesWithLinksFollowed) {
    test::write_file(at("p/Photos/a.jpg"), "a");
    test::write_file(at("p/Photos/sub/b.jpg"), "bb");
    test::write_file(at("elsewhere/c.jpg"), "ccc");
    ASSERT_TRUE(links_.make(at("p/Photos/more"), at("elsewhere")));
    // Copying a folder into its own parent is allowed, unlike copying it into itself, and the copy
    // takes the next free name.
    EXPECT_EQ(copy_items(Paths{s("p\\Photos")}, s("p")), 1u);
    EXPECT_EQ(test::read_file(at("p/Photos (2)/sub/b.jpg")), "bb");
    // A folder link is copied as the plain folder it leads to.
    EXPECT_FALSE(GetFileAttributesW(at("p/Photos (2)/more").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(test::read_file(at("p/Photos (2)/more/c.jpg")), "ccc");

    // A file copy into its own folder, and over nothing that is there.
    EXPECT_EQ(copy_items(Paths{s("p\\Photos\\a.jpg"), s("p\\Photos\\a.jpg")}, s("p\\Photos")), 2u);
    // The same source is listed twice. The first copy takes "a (2).jpg", so the second finds that
    // taken and becomes "a (3).jpg": names are chosen as the copying proceeds, not all up front.
    EXPECT_EQ(test::read_file(at("p/Photos/a (3).jpg")), "a");

    // A folder copy makes the missing destination; a file copy does not.
    EXPECT_EQ(copy_items(Paths{s("p\\Photos")}, s("new\\place")), 1u);
    EXPECT_TRUE(fs::exists(at("new/place/Photos/a.jpg")));
    EXPECT_EQ(copy_items(Paths{s("p\\Photos\\a.jpg")}, s("nowhere")).error().message,
              win::windows_error_text(ERROR_PATH_NOT_FOUND));
}

TEST_F(WindowsOperations, CopyEndsWithAnErrorOnLinkLoops) {
    test::write_file(at("tree/file"), "f");
    // Links are followed when copying, so "tree/loop/loop/..." has no natural end. The copy has to
    // stop with the system's error instead of descending forever.
    ASSERT_TRUE(links_.make(at("tree/loop"), at("tree")));
    auto copied = copy_items(Paths{s("tree")}, s("out"));
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().message, win::windows_error_text(ERROR_CANT_RESOLVE_FILENAME));
}

TEST_F(WindowsOperations, CopyOfADeviceFailsAtOnce) {
    fs::create_directory(at("out"));
    // NUL names the null device even with a folder in front of it, so there is no ordinary file to
    // copy.
    EXPECT_EQ(copy_items(Paths{s("out\\NUL")}, s("out")).error().message, win::windows_error_text(ERROR_NOT_SUPPORTED));
}

TEST_F(WindowsOperations, TrashChecksEveryPathBeforeItMovesAny) {
    test::write_file(at("one.txt"), "1");
    test::write_file(at("three.txt"), "3");
    fs::create_directory(at("folder"));
    struct {
        char const* what;
        std::string bad;
        std::string reason;
    } const cases[] = {
        {"a parent folder that is missing", s("missing\\two.txt"), "the parent folder does not exist"},
        {"an item that is missing", s("folder\\two.txt"), "the item does not exist"},
        {"a parent that is a file", s("one.txt\\two.txt"), "the parent folder does not exist"},
        {"an empty path", "", "the path is empty"},
        {"a drive", "C:\\", "the path names no item in a folder"},
        {"a path ending in ..", s("folder\\.."), "the path names no item in a folder"},
    };
    for (auto const& c : cases) {
        // The bad path sits between two good ones: if items were moved as they were checked,
        // "one.txt" would be gone before the bad path was noticed.
        auto trashed = trash_items(Paths{s("one.txt"), c.bad, s("three.txt")});
        ASSERT_FALSE(trashed) << c.what;
        // The check's own account: the shell was never asked.
        EXPECT_TRUE(trashed.error().message.starts_with(std::string(kTrashFailed) + c.reason)) << trashed.error().message;
        EXPECT_TRUE(fs::exists(at("one.txt"))) << c.what;
        EXPECT_TRUE(fs::exists(at("three.txt"))) << c.what;
        EXPECT_TRUE(fs::exists(at("folder"))) << c.what;
    }
}

TEST_F(WindowsOperations, TrashHandsEveryItemToTheShellInOneOperation) {
    test::write_file(at("one.txt"), "1");
    fs::create_directory(at("two"));
    // A relative path is taken against the working folder.
    auto trashed = [&] {
        // The working folder changes only for this call. It must be restored before dir_ is
        // removed, as Windows does not delete a folder that is some process's working folder.
        ScopedCwd cwd(dir_.path());
        return trash_items(Paths{s("one.txt"), "two"});
    }();
    if (under_wine()) {
        // Wine's shell file operation is a stub: the failure path, nothing moved.
        ASSERT_FALSE(trashed);
        EXPECT_TRUE(trashed.error().message.starts_with(std::string(kTrashFailed) + "the shell"))
            << trashed.error().message;
        EXPECT_TRUE(fs::exists(at("one.txt")));
        EXPECT_TRUE(fs::exists(at("two")));
        return;
    }
    EXPECT_EQ(trashed, 2u);
    EXPECT_FALSE(fs::exists(at("one.txt")));
    EXPECT_FALSE(fs::exists(at("two")));
    EXPECT_EQ(trash_items(Paths{}), 0u);
}

// A copy of the test child stands in for explorer, alone on PATH.
class FakeExplorer {
public:
    // PATH may name "bin" before it exists, because nothing is looked up there until the body has
    // made the folder and copied the program in.
    FakeExplorer()
        : path_(L"PATH", (dir_ / "bin").wstring()), log_(L"ZELVO_CHILD_LOG", (dir_ / "log.txt").wstring()) {
        fs::create_directory(dir_ / "bin");
        fs::copy_file(test::win_child(), dir_ / "bin" / "explorer.exe");
    }
    // A program still running cannot be deleted: it is given a moment to end.
    ~FakeExplorer() {
        // Tries up to 200 times, 25 ms apart, so about 5 seconds, and stops at the first
        // successful delete. Without this the temporary folder could not be removed.
        for (int i = 0; i < 200 && !DeleteFileW((dir_ / "bin" / "explorer.exe").c_str()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // The log's first line, once the child has written one.
    std::string first_start() const {
        // Polls for up to about 10 seconds (400 times 25 ms) and answers an empty string if no
        // full line appears.
        for (int i = 0; i < 400; ++i) {
            std::error_code ec;
            // On failure file_size returns the largest value, which is above zero, so ec has to be
            // checked as well.
            if (fs::file_size(dir_ / "log.txt", ec) > 0 && !ec) {
                std::string log = test::read_file(dir_ / "log.txt");
                // Waiting for the line break avoids taking a line that is only half written.
                if (auto end = log.find('\n'); end != std::string::npos)
                    return log.substr(0, end);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return {};
    }

private:
    // Must stay the first member: path_ and log_ are initialised from it, and both are undone
    // before it is removed.
    test::TempDir dir_;
    test::WideEnvVar path_;
    test::WideEnvVar log_;
};

TEST_F(WindowsOperations, OpenStartsExplorerWithAnAbsolutePathWithoutWaiting) {
    struct {
        char const* path;
        char const* after_drive;  // what explorer is given after "X:"
    } const cases[] = {
        {"docs\\x y.txt", "\\docs\\x y.txt"},
        // Never one of explorer's switches (wine puts a rooted path on Z:).
        {"/select,x", "\\select,x"},
    };
    // A working folder that no test removes: explorer starts in it.
    ScopedCwd cwd("C:\\");
    // Each case gets its own explorer and log, so the first line read belongs to this start.
    for (auto const& c : cases) {
        FakeExplorer explorer;
        auto started = std::chrono::steady_clock::now();
        auto opened = open_item(c.path);
        ASSERT_TRUE(opened) << opened.error().message;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        std::string start = explorer.first_start();
        std::string const program = "explorer.exe|";
        ASSERT_TRUE(start.starts_with(program)) << start;
        std::string given = start.substr(program.size());
        // The drive letter is checked only for its form, since it can differ between Windows and
        // wine.
        EXPECT_TRUE(given.size() > 2 && std::isupper(static_cast<unsigned char>(given[0])) && given[1] == ':') << given;
        // A logged line "explorer.exe|C:\docs\x y.txt|<unset>" leaves "\docs\x y.txt|<unset>"
        // here. The space did not split the path into two arguments.
        EXPECT_EQ(given.substr(2), std::string(c.after_drive) + "|<unset>");
    }
}

TEST_F(WindowsOperations, OpenWithoutExplorerAnswersTheSystemError) {
    test::TempDir empty;
    // PATH holds just an empty folder, so no explorer is found. Declared after that folder, the
    // variable is restored before the folder is removed.
    test::WideEnvVar path(L"PATH", empty.path().wstring());
    EXPECT_EQ(open_item(s("x")).error().message, win::windows_error_text(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace zelvo::file_manager
