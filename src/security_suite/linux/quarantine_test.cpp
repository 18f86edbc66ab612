// The quarantine's folder and copies on Linux: their modes, written and
// restored without following links, and what cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "security-suite/src/signature.h"
#include "src/security_suite/suite_test_util.h"
#include "tests/kit/kit.h"

namespace zelvo::security_suite {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using shell::testing::err;
using shell::testing::ScopedEnv;
using test::read_file;
using test::write_file;
using testing::QuarantineTest;

TEST_F(QuarantineTest, TheFolderAndTheCopyAreTheOwnersOnly) {
    write_file(dir / "in" / "eicar.com", test_signature());
    shell.json_of("av_quarantine", {{"path", (dir / "in" / "eicar.com").string()}});
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    auto files = copies();
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(::lstat(files[0].c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(QuarantineTest, WhatCannotBeReadOrCopiedChangesNothing) {
    write_file(dir / "ok.txt", "ok");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (auto const& p : {dir / "missing", dir.path(), dir / "fifo"}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(shell.call("av_quarantine", json{{"path", p.string()}}.dump()), err("cannot read file"));
    }
    // The folder cannot be made (a file in its way): no success, no entry.
    {
        write_file(dir / "blocked", "a file");
        ScopedEnv blocked("XDG_DATA_HOME", (dir / "blocked").string());
        EXPECT_EQ(shell.call("av_quarantine", json{{"path", (dir / "ok.txt").string()}}.dump()),
                  err("cannot read file"));
    }
    // The folder is a link somewhere else: not taken.
    fs::create_directories(dir / "elsewhere");
    fs::create_directories(folder.parent_path());
    fs::create_directory_symlink(dir / "elsewhere", folder);
    EXPECT_EQ(shell.call("av_quarantine", json{{"path", (dir / "ok.txt").string()}}.dump()), err("cannot read file"));
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_EQ(list(), json::array());
    EXPECT_EQ(count(), 0);
}

TEST_F(QuarantineTest, AnOpenFolderIsClosedToOthersBeforeUse) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);
    write_file(dir / "f", "x");
    shell.json_of("av_quarantine", {{"path", (dir / "f").string()}});
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(QuarantineTest, RestoreReplacesALinkAtTheTargetInsteadOfWritingThroughIt) {
    write_file(dir / "work" / "doc.txt", "original text");
    auto target = dir / "work" / "doc.txt";
    shell.json_of("av_quarantine", {{"path", target.string()}});
    fs::remove(target);
    write_file(dir / "precious", "do not touch");
    fs::create_symlink(dir / "precious", target);
    EXPECT_TRUE(shell.call("av_quarantine_restore", R"({"name":"doc.txt"})").ok);
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(read_file(target), "original text");
    EXPECT_EQ(read_file(dir / "precious"), "do not touch");
    EXPECT_EQ(list(), json::array());
    // The copy stays on disk; nothing temporary is left beside the target.
    EXPECT_EQ(copies().size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "work"), fs::directory_iterator()), 1);
}

TEST_F(QuarantineTest, ARestoreKeepsTheModeOfTheFileItReplaces) {
    write_file(dir / "run.sh", "#!/bin/sh\n");
    fs::permissions(dir / "run.sh", fs::perms::owner_all);
    shell.json_of("av_quarantine", {{"path", (dir / "run.sh").string()}});
    EXPECT_TRUE(shell.call("av_quarantine_restore", R"({"name":"run.sh"})").ok);
    EXPECT_EQ(fs::status(dir / "run.sh").permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
}  // namespace zelvo::security_suite
