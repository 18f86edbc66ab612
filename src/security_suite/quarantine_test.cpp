// The quarantine: copies on disk only, in a folder of our own, written and
// restored without following links, and never a success for a failed copy.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "config/build_settings.h"
#include "security-suite/src/quarantine.h"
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
using test::TempDir;
using test::write_file;
using testing::SuiteShell;

// A shell whose quarantine folder is under a temporary data folder.
struct QuarantineTest : ::testing::Test {
    TempDir dir;
    ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
    fs::path folder = dir / "data" / build::app_identifier / "security-quarantine";
    SuiteShell shell;

    std::vector<fs::path> copies() const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (auto const& e : fs::directory_iterator(folder, ec))
            out.push_back(e.path());
        return out;
    }
    json list() { return shell.json_of("av_quarantine_list")["items"]; }
    json count() { return shell.json_of("status")["quarantine_count"]; }
};

TEST_F(QuarantineTest, CopiesTheFileIntoAPrivateFolderAndLeavesTheSource) {
    write_file(dir / "in" / "eicar.com", test_signature());
    auto src = (dir / "in" / "eicar.com").string();
    EXPECT_EQ(shell.json_of("av_quarantine", {{"path", src}}),
              json({{"original", src}, {"quarantined", "eicar.com"}, {"size", 68}}));
    EXPECT_TRUE(fs::exists(src));
    EXPECT_EQ(list(), json::array({{{"name", "eicar.com"}, {"original", src}, {"size", 68}}}));
    EXPECT_EQ(count(), 1);
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    auto files = copies();
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(::lstat(files[0].c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(read_file(files[0]), test_signature());
}

TEST_F(QuarantineTest, ASecondFileOfTheSameNameReplacesTheEntryButNotTheFirstCopy) {
    write_file(dir / "a" / "x.bin", "first");
    write_file(dir / "b" / "x.bin", "second!");
    auto a = (dir / "a" / "x.bin").string(), b = (dir / "b" / "x.bin").string();
    shell.json_of("av_quarantine", {{"path", a}});
    shell.json_of("av_quarantine", {{"path", a}});
    EXPECT_EQ(list().size(), 1u);
    shell.json_of("av_quarantine", {{"path", b}});
    EXPECT_EQ(list(), json::array({{{"name", "x.bin"}, {"original", b}, {"size", 7}}}));
    EXPECT_EQ(copies().size(), 3u);  // unique names: nothing written over another copy
    write_file(b, "changed");
    EXPECT_EQ(shell.json_of("av_quarantine_restore", {{"name", "x.bin"}}), json({{"restored", "x.bin"}, {"to", b}}));
    EXPECT_EQ(read_file(b), "second!");
    EXPECT_EQ(read_file(a), "first");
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

TEST_F(QuarantineTest, AFailedRestoreKeepsTheEntryAndTheTarget) {
    write_file(dir / "gone" / "f.txt", "content");
    shell.json_of("av_quarantine", {{"path", (dir / "gone" / "f.txt").string()}});
    fs::remove_all(dir / "gone");
    EXPECT_EQ(shell.call("av_quarantine_restore", R"({"name":"f.txt"})"), err("cannot restore"));
    EXPECT_EQ(list().size(), 1u);
    EXPECT_EQ(count(), 1);
    // A folder in the target's place is not replaced either.
    fs::create_directories(dir / "gone" / "f.txt" / "inside");
    EXPECT_EQ(shell.call("av_quarantine_restore", R"({"name":"f.txt"})"), err("cannot restore"));
    EXPECT_TRUE(fs::exists(dir / "gone" / "f.txt" / "inside"));
    // Once the way is clear it works.
    fs::remove_all(dir / "gone" / "f.txt");
    EXPECT_TRUE(shell.call("av_quarantine_restore", R"({"name":"f.txt"})").ok);
    EXPECT_EQ(read_file(dir / "gone" / "f.txt"), "content");
    EXPECT_EQ(count(), 0);
}

TEST_F(QuarantineTest, DeleteForgetsTheEntryOnlyAndUnknownNamesAreRefused) {
    write_file(dir / "d.bin", "bytes");
    shell.json_of("av_quarantine", {{"path", (dir / "d.bin").string()}});
    EXPECT_EQ(shell.json_of("av_quarantine_delete", {{"name", "d.bin"}}), json({{"deleted", "d.bin"}}));
    EXPECT_EQ(copies().size(), 1u);
    EXPECT_TRUE(fs::exists(dir / "d.bin"));
    for (char const* command : {"av_quarantine_delete", "av_quarantine_restore"})
        EXPECT_EQ(shell.call(command, R"({"name":"d.bin"})"), err("not quarantined")) << command;
}

}  // namespace
}  // namespace zelvo::security_suite
