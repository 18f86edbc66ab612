// The quarantine on Windows: real files copied into the per-user folder under
// LOCALAPPDATA and written back, names with drives and backslashes, and the
// failures that keep what was there.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "base/utf8_path.h"
#include "base/windows/unique_handle.h"
#include "config/build_settings.h"
#include "security-suite/src/quarantine.h"
#include "tests/kit/kit.h"
#include "tests/kit/windows/kit.h"

namespace zelvo::security_suite {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Bytes a copy in text mode would change: line ends, a NUL, a ^Z.
std::string const kContent = std::string("MZ\r\n\0\x1a tail\n", 13);

// Points LOCALAPPDATA into a temporary folder, so no test touches the real profile. The member
// order matters: local and folder are built from dir, so dir has to be declared first.
struct WindowsQuarantine : ::testing::Test {
    TempDir dir;
    test::WideEnvVar local{L"LOCALAPPDATA", (dir.path() / L"local").wstring()};
    // Spelled out here rather than asked of the code under test, so a copy stored anywhere else
    // shows up as missing from copies().
    fs::path folder = dir.path() / L"local" / build::app_identifier / L"security-quarantine";
    Quarantine quarantine;

    // With the error code, a folder that was never made gives an empty list instead of an
    // exception; the tests of failed adds rely on that.
    std::vector<fs::path> copies() const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (auto const& e : fs::directory_iterator(folder, ec))
            out.push_back(e.path());
        return out;
    }
    // The page's text for a path under the test folder.
    std::string text(fs::path const& path) const { return path_utf8(path); }
};

// The share mode says what other opens may do while the handle lives, and that is what the callers
// vary. OPEN_EXISTING creates nothing, so the file has to be written first.
win::UniqueHandle open_for_writing(fs::path const& path, DWORD share) {
    return win::UniqueHandle(
        CreateFileW(path.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

TEST(EntryName, WindowsPathsEndInTheirLastComponent) {
    struct Case {
        char const* path;
        char const* name;
    } const cases[] = {
        {"C:\\Users\\u\\eicar.com", "eicar.com"},
        {"C:\\Users\\u\\", "u"},
        {"C:/mixed\\separators/x.bin", "x.bin"},
        {"D:notes.txt", "notes.txt"},
        {"\\\\server\\share\\dir\\setup.exe", "setup.exe"},
        {".\\here.txt", "here.txt"},
        {"C:\\", "file"},
        {"C:", "file"},
        {"C:\\a\\..", "file"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(entry_name(c.path), c.name) << c.path;
}

TEST_F(WindowsQuarantine, AddsARealFileAndRestoresIt) {
    fs::path const source = dir.path() / L"in" / L"\u06af\u0632\u0627\u0631\u0634 eicar.com";
    write_file(source, kContent);
    auto added = quarantine_file(quarantine, text(source));
    ASSERT_TRUE(added) << added.error().message;
    EXPECT_EQ(added->name, "\u06af\u0632\u0627\u0631\u0634 eicar.com");
    // All 13 bytes count: neither the NUL inside nor the ^Z ends the copy early.
    EXPECT_EQ(added->size, kContent.size());
    EXPECT_EQ(read_file(source), kContent);  // copied, not moved
    ASSERT_EQ(quarantine.size(), 1u);
    EXPECT_EQ(quarantine.begin()->second.original, text(source));
    auto files = copies();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(read_file(files[0]), kContent);

    // The source now differs from the stored copy, so the content check after the restore can only
    // pass if the file was really written back.
    write_file(source, "changed since");
    auto restored = restore_file(quarantine, added->name);
    ASSERT_TRUE(restored) << restored.error().message;
    EXPECT_EQ(*restored, text(source));
    EXPECT_EQ(read_file(source), kContent);
    EXPECT_TRUE(quarantine.empty());
    // The copy stays; nothing temporary is left beside the target.
    EXPECT_EQ(copies().size(), 1u);
    // The source is alone in its folder, so a count of 1 shows that the restore's temporary file
    // was moved onto the target and not left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(source.parent_path()), fs::directory_iterator()), 1);
    // A successful restore drops the entry, so the same name is unknown the second time although
    // its copy is still on disk.
    EXPECT_EQ(restore_file(quarantine, added->name).error().message, "not quarantined");
}

TEST_F(WindowsQuarantine, AFileAnotherProgramHoldsOpenForWritingIsTaken) {
    fs::path const source = dir.path() / L"download.exe";
    write_file(source, kContent);
    // The writer lets others read, but it holds write access itself. The open in open_regular
    // succeeds only because it shares writing too; without FILE_SHARE_WRITE there, it would be a
    // sharing violation.
    auto writer = open_for_writing(source, FILE_SHARE_READ);
    ASSERT_TRUE(writer);
    auto added = quarantine_file(quarantine, text(source));
    ASSERT_TRUE(added) << added.error().message;
    EXPECT_EQ(added->size, kContent.size());
}

TEST_F(WindowsQuarantine, WhatCannotBeReadOrCopiedChangesNothing) {
    write_file(dir.path() / L"ok.txt", "ok");
    // Each fails for its own reason: the first does not exist, a folder cannot be opened as a
    // file, and NUL opens but is not of type FILE_TYPE_DISK.
    for (auto const& path : {dir.path() / L"missing.txt", dir.path(), fs::path(L"NUL")}) {
        SCOPED_TRACE(path);
        auto added = quarantine_file(quarantine, text(path));
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error().message, "cannot read file");
    }
    // The folder cannot be made: a file stands in its way.
    {
        // LOCALAPPDATA will name a plain file, so no folder can be made below it. ok.txt itself is
        // readable, which leaves the folder as the only cause; store_copy gives the same message
        // for both.
        write_file(dir.path() / L"blocked", "a file");
        test::WideEnvVar blocked(L"LOCALAPPDATA", (dir.path() / L"blocked").wstring());
        auto added = quarantine_file(quarantine, text(dir.path() / L"ok.txt"));
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error().message, "cannot read file");
    }
    EXPECT_TRUE(quarantine.empty());
    EXPECT_TRUE(copies().empty());
}

TEST_F(WindowsQuarantine, AFailedRestoreKeepsTheEntryAndTheTarget) {
    fs::path const source = dir.path() / L"gone" / L"f.txt";
    write_file(source, kContent);
    ASSERT_TRUE(quarantine_file(quarantine, text(source)));
    struct Step {
        char const* what;
        // The steps build on each other: the first removes the parent folder, and the second
        // brings it back with a folder where the file should go.
        std::function<void()> arrange;
    } const steps[] = {
        {"its folder is gone", [&] { fs::remove_all(source.parent_path()); }},
        {"a folder stands at the target", [&] { fs::create_directories(source / L"inside"); }},
    };
    // In the first step no temporary file can be created, as its folder is missing. In the second
    // the copy is written in full, but the move cannot replace a folder, so the temporary file is
    // deleted again.
    for (auto const& step : steps) {
        SCOPED_TRACE(step.what);
        step.arrange();
        auto restored = restore_file(quarantine, "f.txt");
        ASSERT_FALSE(restored);
        EXPECT_EQ(restored.error().message, "cannot restore");
        // The entry has to outlive the failure, or the user could not try the restore again.
        EXPECT_EQ(quarantine.count("f.txt"), 1u);
    }
    EXPECT_TRUE(fs::exists(source / L"inside"));
    // A target another program holds open, letting no one replace it.
    fs::remove_all(source);
    write_file(source, "in use");
    {
        // Reading and writing are shared but deleting is not, and replacing a file by a move needs
        // that. The inner block closes the handle before the last restore.
        auto holder = open_for_writing(source, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(holder);
        EXPECT_EQ(restore_file(quarantine, "f.txt").error().message, "cannot restore");
        EXPECT_EQ(quarantine.count("f.txt"), 1u);
    }
    // The bytes go to a temporary file first, so a refused move leaves the target's old content
    // whole.
    EXPECT_EQ(read_file(source), "in use");
    EXPECT_EQ(std::distance(fs::directory_iterator(source.parent_path()), fs::directory_iterator()), 1);
    // Once the way is clear it works.
    EXPECT_TRUE(restore_file(quarantine, "f.txt"));
    EXPECT_EQ(read_file(source), kContent);
    EXPECT_TRUE(quarantine.empty());
}

TEST_F(WindowsQuarantine, ForgettingLeavesTheCopyAndTheSource) {
    write_file(dir.path() / L"d.bin", "bytes");
    ASSERT_TRUE(quarantine_file(quarantine, text(dir.path() / L"d.bin")));
    // Forgetting takes only the entry out of the map, so the name is unknown afterwards while both
    // files keep their bytes.
    EXPECT_TRUE(forget_file(quarantine, "d.bin"));
    EXPECT_TRUE(quarantine.empty());
    EXPECT_EQ(copies().size(), 1u);
    EXPECT_EQ(read_file(dir.path() / L"d.bin"), "bytes");
    EXPECT_EQ(forget_file(quarantine, "d.bin").error().message, "not quarantined");
}

}  // namespace
}  // namespace zelvo::security_suite
