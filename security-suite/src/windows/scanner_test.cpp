// The scans on Windows trees: names past the ANSI code page, the system's
// separator, files other programs hold open, devices that are not files.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "base/utf8_path.h"
#include "base/windows/unique_handle.h"
#include "security-suite/src/scanner.h"
#include "security-suite/src/signature.h"
#include "tests/kit/kit.h"

namespace zelvo::security_suite {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

std::string const& sig() { return test_signature(); }

TEST(WindowsScan, TheTreeIsJoinedWithBackslashesAndShownAsUtf8) {
    TempDir dir;
    fs::path const root = dir.path() / L"\u0627\u0633\u06a9\u0646";
    write_file(root / L"a.txt", "hello");
    write_file(root / L"\u0632\u06cc\u0631" / L"\u0622\u0644\u0648\u062f\u0647.com", "prefix" + sig());
    write_file(root / L"sub" / L"deep" / L"part.txt", sig().substr(0, 40));
    // The page's root with forward slashes: kept as given, the rest joined by the system.
    std::string const given = path_utf8(root.generic_wstring());
    ScanTally tally;
    scan_tree(utf8_path(given), tally);
    EXPECT_EQ(tally.scanned, 3u);
    ASSERT_EQ(tally.hits.size(), 1u);
    EXPECT_EQ(tally.hits[0].path, given + "\\\u0632\u06cc\u0631\\\u0622\u0644\u0648\u062f\u0647.com");
    EXPECT_EQ(tally.hits[0].signature, "EICAR-Test-File");

    ScanTally missing;
    scan_tree(root / L"nothing here", missing);
    EXPECT_EQ(missing.scanned, 1u);
    EXPECT_TRUE(missing.hits.empty());
}

TEST(WindowsScan, ANameWithALoneSurrogateIsShownWithAReplacement) {
    // Any UTF-16 units make a name on NTFS; std::filesystem's own conversion throws on this one.
    fs::path const name = std::wstring(L"C:\\in\\bad") + wchar_t(0xD800) + L".com";
    EXPECT_EQ(path_text(name), "C:\\in\\bad\uFFFD.com");
}

TEST(WindowsScan, OneLevelCountsEveryEntryFoldersIncluded) {
    TempDir dir;
    fs::path const stick = dir.path() / L"E";
    write_file(stick / L"a.exe", sig());
    write_file(stick / L"b.txt", "clean");
    write_file(stick / L"sub" / L"deep.exe", sig());
    auto level = scan_folder_level(stick);
    EXPECT_EQ(level.scanned, 3u);
    ASSERT_EQ(level.hits.size(), 1u);
    EXPECT_EQ(level.hits[0].path, path_utf8(stick / L"a.exe"));
    EXPECT_EQ(scan_folder_level(stick / L"a.exe").scanned, 0u);
    EXPECT_EQ(scan_folder_level(stick / L"none").scanned, 0u);
}

TEST(WindowsScan, OnlyFilesOnDiskAreRead) {
    TempDir dir;
    write_file(dir.path() / L"held.exe", std::string(5000, 'M') + sig());
    // Another program writing it still lets the scan read it.
    win::UniqueHandle writer(CreateFileW((dir.path() / L"held.exe").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);
    struct Case {
        fs::path path;
        bool infected;
    } const cases[] = {
        {dir.path() / L"held.exe", true},
        {dir.path(), false},             // a folder
        {fs::path(L"NUL"), false},       // a device: never waited on
        {dir.path() / L"missing", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(detect_test_signature(c.path).has_value(), c.infected);
    }
}

}  // namespace
}  // namespace zelvo::security_suite
