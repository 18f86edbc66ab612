// The app store's downloads on Linux: its private folder's mode and links,
// and the system's answers for a file gone or a program Linux cannot run.
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "src/dorvan/private_folder.h"
#include "src/dorvan/test_shell.h"

namespace zelvo::dorvan {
namespace {

namespace fs = std::filesystem;
using namespace testing;

TEST(StoreDownload, LinuxCommandSequences) {
    std::string const path = kPath;
    SequenceCase const cases[] = {
        {"file deleted between chunks", "x.deb",
         {{"zelvo_dorvan_begin", R"({"filename":"x.deb"})", ok(path)},
          {"zelvo_dorvan_chunk", chunk_args("abc"), ok("3")},
          {kRemove, "", {}},
          {"zelvo_dorvan_chunk", chunk_args("def"), err("No such file or directory (os error 2)")},
          {"zelvo_dorvan_chunk", chunk_args("def"), err("No such file or directory (os error 2)")},
          {"zelvo_dorvan_cancel", "{}", ok("null")},
          {"zelvo_dorvan_chunk", chunk_args("def"), err(kNoDownload)}},
         std::nullopt},
        {"windows program", "a.exe",
         {{"zelvo_dorvan_begin", R"({"filename":"a.exe"})", ok(path)},
          {"zelvo_dorvan_chunk", chunk_args("MZ"), ok("2")},
          {"zelvo_dorvan_install", "{}", err("Permission denied (os error 13)")},
          {"zelvo_dorvan_install", "{}", err(kNoDownload)}},
         "MZ"},
    };
    check_sequences(cases);
}

TEST(StoreDownload, ThePrivateFolderIsTheOwnersOnly) {
    StoreShell shell;
    EXPECT_TRUE(shell.call("zelvo_dorvan_begin", R"({"filename":"one.deb"})").ok);
    struct stat st {};
    ASSERT_EQ(stat(shell.folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(StoreDownload, NeverWritesThroughALinkAtTheName) {
    StoreShell shell;
    test::TempDir elsewhere;
    fs::path victim = elsewhere / "victim";
    test::write_file(victim, "keep");
    fs::create_directories(shell.folder());
    fs::create_symlink(victim, shell.folder() / "a.deb");
    ASSERT_TRUE(shell.call("zelvo_dorvan_begin", R"({"filename":"a.deb"})").ok);
    EXPECT_EQ(shell.call("zelvo_dorvan_chunk", chunk_args("evil")), ok("4"));
    EXPECT_EQ(test::read_file(victim), "keep");
    EXPECT_FALSE(fs::is_symlink(shell.folder() / "a.deb"));
}

TEST(PrivateFolder, BaseAndOwnership) {
    EXPECT_EQ(private_base_for("/run/user/1000", "/tmp", "1000"), fs::path("/run/user/1000"));
    EXPECT_EQ(private_base_for(std::nullopt, "/tmp", "1000"), fs::path("/tmp/zelvo-1000"));
    EXPECT_EQ(private_base_for("", "/tmp", "7"), fs::path("/tmp/zelvo-7"));
    EXPECT_EQ(private_base_for("relative", "/tmp", "7"), fs::path("/tmp/zelvo-7"));

    test::TempDir dir;
    fs::create_directory(dir / "open");
    fs::permissions(dir / "open", fs::perms::all);
    EXPECT_TRUE(ensure_private_folder(dir / "open"));
    EXPECT_EQ(fs::status(dir / "open").permissions(), fs::perms::owner_all);
    fs::create_directory_symlink(dir / "open", dir / "link");
    EXPECT_FALSE(ensure_private_folder(dir / "link"));
    test::write_file(dir / "file", "");
    EXPECT_FALSE(ensure_private_folder(dir / "file"));
}

}  // namespace
}  // namespace zelvo::dorvan
