#include "platform/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/kit/kit.h"

namespace zelvo::platform {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every call here acts on a link planted at the name, never on what it names.
TEST(Files, ALinkAtTheNameIsNeverFollowed) {
    test::TempDir tmp;
    auto target = tmp.path() / "target";
    test::write_file(target, "keep");
    auto folder = tmp.path() / "folder";
    fs::create_directory(folder);
    auto file_link = tmp.path() / "file-link";
    auto folder_link = tmp.path() / "folder-link";
    fs::create_symlink(target, file_link);
    fs::create_symlink(folder, folder_link);

    EXPECT_FALSE(is_own_folder(folder_link));
    EXPECT_FALSE(is_own_folder(folder_link.string() + "/"));
    EXPECT_EQ(regular_file_size(file_link), std::nullopt);
    EXPECT_EQ(read_own_file(file_link, 100), std::nullopt);
    auto created = create_new_file(file_link, "x");
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), EEXIST);
    EXPECT_FALSE(replace_file(file_link, "x"));
    EXPECT_EQ(test::read_file(target), "keep");

    EXPECT_TRUE(remove_file(file_link));
    EXPECT_FALSE(fs::exists(fs::symlink_status(file_link)));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_FALSE(remove_file(file_link));
}

TEST(Files, WrittenFilesAreOwnerOnlyAndReadBackUpToTheLimit) {
    test::TempDir tmp;
    auto path = tmp.path() / "marker";
    ASSERT_TRUE(create_new_file(path, "first\n"));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_own_file(path, 100), "first\n");
    EXPECT_EQ(regular_file_size(path), 6u);

    ASSERT_TRUE(replace_file(path, "2"));
    EXPECT_EQ(read_own_file(path, 100), "2");

    std::string big(10000, 'a');
    ASSERT_TRUE(replace_file(path, big));
    auto limited = read_own_file(path, 300);
    ASSERT_TRUE(limited);
    EXPECT_GE(limited->size(), 300u);
    EXPECT_LT(limited->size(), big.size());

    EXPECT_TRUE(is_own_folder(tmp.path()));
    EXPECT_FALSE(is_own_folder(path));
    EXPECT_EQ(regular_file_size(tmp.path()), std::nullopt);
    EXPECT_FALSE(create_new_file(tmp.path() / "missing" / "f", ""));
    EXPECT_FALSE(replace_file(tmp.path() / "missing" / "f", ""));
}

TEST(Files, FolderIdentityFollowsLinksToTheOneFolder) {
    test::TempDir tmp;
    auto folder = tmp.path() / "folder";
    auto other = tmp.path() / "other";
    fs::create_directory(folder);
    fs::create_directory(other);
    fs::create_symlink(folder, folder / "back-up");
    test::write_file(folder / "file", "");

    auto id = folder_identity(folder);
    ASSERT_TRUE(id);
    EXPECT_EQ(folder_identity(folder / "back-up"), id);
    EXPECT_NE(folder_identity(other), id);
    EXPECT_EQ(folder_identity(folder / "file"), std::nullopt);
    EXPECT_EQ(folder_identity(tmp.path() / "missing"), std::nullopt);
}

TEST(Files, TouchMovesTheLastWriteTimeToNow) {
    test::TempDir tmp;
    auto path = tmp.path() / "lock";
    ASSERT_TRUE(create_new_file(path, ""));
    timespec old[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    auto before = last_written(path);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->time_since_epoch(), std::chrono::seconds(1000));

    EXPECT_TRUE(touch(path));
    auto after = last_written(path);
    ASSERT_TRUE(after);
    EXPECT_LT(std::chrono::system_clock::now() - *after, 1min);

    EXPECT_FALSE(touch(tmp.path() / "gone"));
    EXPECT_EQ(last_written(tmp.path() / "gone"), std::nullopt);
}

}  // namespace
}  // namespace zelvo::platform
