// The quarantine through the commands: copies on disk only, in a folder of
// our own, and never a success for a failed copy. What needs Linux's file
// modes, FIFOs and links is in linux/.
#include <gtest/gtest.h>

#include <filesystem>

#include "security-suite/src/signature.h"
#include "src/security_suite/suite_test_util.h"
#include "tests/kit/kit.h"

namespace zelvo::security_suite {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using shell::testing::err;
using test::read_file;
using test::write_file;
using testing::QuarantineTest;

// The expected size of 68 is the byte length of the signature text, and the entry's name is the
// last part of the source path.
TEST_F(QuarantineTest, CopiesTheFileIntoAPrivateFolderAndLeavesTheSource) {
    write_file(dir / "in" / "eicar.com", test_signature());
    auto src = (dir / "in" / "eicar.com").string();
    EXPECT_EQ(shell.json_of("av_quarantine", {{"path", src}}),
              json({{"original", src}, {"quarantined", "eicar.com"}, {"size", 68}}));
    EXPECT_TRUE(fs::exists(src));
    EXPECT_EQ(list(), json::array({{{"name", "eicar.com"}, {"original", src}, {"size", 68}}}));
    EXPECT_EQ(count(), 1);
    // copies() looks at the folder on disk, while list() and count() ask the suite, so a record
    // without a file behind it would fail here.
    auto files = copies();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(read_file(files[0]), test_signature());
}

TEST_F(QuarantineTest, ASecondFileOfTheSameNameReplacesTheEntryButNotTheFirstCopy) {
    write_file(dir / "a" / "x.bin", "first");
    write_file(dir / "b" / "x.bin", "second!");
    auto a = (dir / "a" / "x.bin").string(), b = (dir / "b" / "x.bin").string();
    shell.json_of("av_quarantine", {{"path", a}});
    // Entries go by file name, so quarantining the same file again leaves one entry. Each call
    // still makes its own copy: two from a and one from b give the three counted below.
    shell.json_of("av_quarantine", {{"path", a}});
    EXPECT_EQ(list().size(), 1u);
    shell.json_of("av_quarantine", {{"path", b}});
    // The entry now points to b, and 7 is the length of "second!".
    EXPECT_EQ(list(), json::array({{{"name", "x.bin"}, {"original", b}, {"size", 7}}}));
    EXPECT_EQ(copies().size(), 3u);  // unique names: nothing written over another copy
    // The source must differ from its copy before the restore, or the check on b would pass even
    // if nothing had been written back.
    write_file(b, "changed");
    EXPECT_EQ(shell.json_of("av_quarantine_restore", {{"name", "x.bin"}}), json({{"restored", "x.bin"}, {"to", b}}));
    EXPECT_EQ(read_file(b), "second!");
    // Both entries had the name x.bin, so this shows that the restore went to the latest original
    // and left the earlier one alone.
    EXPECT_EQ(read_file(a), "first");
}

TEST_F(QuarantineTest, AFailedRestoreKeepsTheEntryAndTheTarget) {
    write_file(dir / "gone" / "f.txt", "content");
    shell.json_of("av_quarantine", {{"path", (dir / "gone" / "f.txt").string()}});
    // With its parent folder gone the target can't be written: a restore doesn't create missing
    // folders. The entry has to survive, as it is the only way to ask for the copy again.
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
    // Only the f.txt folder was removed just above. Its parent "gone" exists again since
    // create_directories, which is why this third try can succeed.
    EXPECT_TRUE(shell.call("av_quarantine_restore", R"({"name":"f.txt"})").ok);
    EXPECT_EQ(read_file(dir / "gone" / "f.txt"), "content");
    EXPECT_EQ(count(), 0);
}

TEST_F(QuarantineTest, DeleteForgetsTheEntryOnlyAndUnknownNamesAreRefused) {
    write_file(dir / "d.bin", "bytes");
    shell.json_of("av_quarantine", {{"path", (dir / "d.bin").string()}});
    EXPECT_EQ(shell.json_of("av_quarantine_delete", {{"name", "d.bin"}}), json({{"deleted", "d.bin"}}));
    // The copy and the source both outlive the entry, so a delete frees no disk space.
    EXPECT_EQ(copies().size(), 1u);
    EXPECT_TRUE(fs::exists(dir / "d.bin"));
    // The same name worked a moment ago. A second delete must be an error too, not a silent
    // success.
    for (char const* command : {"av_quarantine_delete", "av_quarantine_restore"})
        EXPECT_EQ(shell.call(command, R"({"name":"d.bin"})"), err("not quarantined")) << command;
}

}  // namespace
}  // namespace zelvo::security_suite
