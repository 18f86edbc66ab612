#include "platform/upload_file.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

#include "tests/kit/kit.h"

namespace zelvo::platform {
namespace {
namespace fs = std::filesystem;

TEST(UploadFile, FreshFileReplacesWhatStandsAtTheName) {
    test::TempDir tmp;
    auto target = tmp.path() / "elsewhere";
    test::write_file(target, "keep");
    auto link = tmp.path() / "a.deb";
    fs::create_symlink(target, link);

    auto made = create_fresh_file(link);
    ASSERT_TRUE(made);
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(test::read_file(link), "");
    EXPECT_EQ(test::read_file(target), "keep");
    EXPECT_EQ(fs::symlink_status(link).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);

    auto again = create_fresh_file(tmp.path() / "missing" / "a.deb");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), ENOENT);
}

TEST(UploadFile, AppendsOnlyToTheFileItLastWrote) {
    test::TempDir tmp;
    auto path = tmp.path() / "a.deb";
    auto first = create_fresh_file(path);
    ASSERT_TRUE(first);
    auto second = append_checked(path, *first, "ab");
    ASSERT_TRUE(second);
    auto third = append_checked(path, *second, "c");
    ASSERT_TRUE(third);
    EXPECT_EQ(test::read_file(path), "abc");

    fs::remove(path);
    test::write_file(path, "abc");
    auto replaced = append_checked(path, *third, "d");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().problem, AppendProblem::Changed);
    EXPECT_EQ(test::read_file(path), "abc");

    fs::remove(path);
    auto gone = append_checked(path, *third, "d");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().problem, AppendProblem::System);
    EXPECT_EQ(gone.error().os_error, ENOENT);
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace zelvo::platform
