/*
 * Runs listings, single entries and roots against the real Windows file system, in temporary
 * folders that each test fills itself. The roots tests also change state outside those folders:
 * the USERPROFILE variable, the working folder and the user's shell folder values in the registry.
 * Objects that undo such a change are declared after the temporary folder, so they go before it
 * does.
 */
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "base/os_text.h"
#include "base/utf8_path.h"
#include "base/windows/unique_handle.h"
#include "base/windows/utf16.h"
#include "file-manager/src/file_manager.h"
#include "file-manager/src/test_support.h"
#include "file-manager/src/windows/folder_link_for_tests.h"
#include "tests/kit/kit.h"
#include "tests/kit/windows/kit.h"

namespace zelvo::file_manager {
namespace {

namespace fs = std::filesystem;

std::string u(fs::path const& p) { return path_utf8(p); }

// 1970-01-01 as a FILETIME, which counts steps of 100 ns from 1601. A second is 10'000'000 steps,
// hence that factor wherever a time is built below.
constexpr std::int64_t kUnixEpoch = 116444736000000000;

// Creation and last-write time of the item itself (a link is not followed).
void set_times(fs::path const& path, std::int64_t filetime) {
    // Backup semantics are needed to open a folder at all, and the reparse point flag opens a link
    // itself.
    win::UniqueHandle item(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    ASSERT_TRUE(item) << GetLastError();
    auto bits = static_cast<std::uint64_t>(filetime);
    // FILETIME takes the low half first, then the high half.
    FILETIME t{static_cast<DWORD>(bits), static_cast<DWORD>(bits >> 32)};
    // The null leaves the last-access time as it is.
    ASSERT_TRUE(SetFileTime(item.get(), &t, nullptr, &t)) << GetLastError();
}

// The new bits are joined to those already set, since SetFileAttributesW replaces the whole set.
void add_attributes(fs::path const& path, DWORD attributes) {
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), GetFileAttributesW(path.c_str()) | attributes)) << GetLastError();
}

using test_support::listed_names;
using test_support::only_entry;
using test_support::ScopedCwd;

TEST(WindowsListing, FoldersFirstThenNamesWithTheFolderTextKept) {
    test::TempDir dir;
    for (auto name : {L"b.txt", L"a.txt", L"\u00c4.txt", L"file10", L"file9"})
        test::write_file(dir.path() / name, "x");
    fs::create_directory(dir / "B");
    fs::create_directory(dir / "A");

    // Forward slashes stay as given; each entry's name follows a backslash.
    std::string path = u(dir.path());
    // list_folder must cut the parent from the text as given, so the expected parent below has
    // forward slashes too.
    std::ranges::replace(path, '\\', '/');
    auto listing = list_folder(path);
    ASSERT_TRUE(listing) << listing.error().message;
    // Folders come before files, and "file10" comes before "file9" because digits are compared as
    // characters, not as numbers.
    EXPECT_EQ(listed_names(*listing),
              (std::vector<std::string>{"A", "B", "a.txt", "b.txt", "file10", "file9", "\u00c4.txt"}));
    EXPECT_EQ(listing->path, path);
    EXPECT_EQ(only_entry(*listing, "a.txt").path, path + "\\a.txt");
    EXPECT_EQ(listing->parent, path.substr(0, path.rfind('/')));
}

TEST(WindowsListing, AttributesAsTheFileSystemReportsThem) {
    test::TempDir dir;
    test::write_file(dir / "plain.txt", "12345");
    test::write_file(dir / "secret.txt", "1");
    add_attributes(dir / "secret.txt", FILE_ATTRIBUTE_HIDDEN);
    test::write_file(dir / "locked.TXT", "12");
    add_attributes(dir / "locked.TXT", FILE_ATTRIBUTE_READONLY);
    test::write_file(dir / ".env", "");
    test::write_file(dir / "old.txt", "");
    // One day before 1970. The entry's times are unsigned, and the checks below expect 0 rather
    // than a wrapped huge number.
    set_times(dir / "old.txt", kUnixEpoch - 86400LL * 10'000'000);
    fs::create_directory(dir / "target");
    set_times(dir / "target", kUnixEpoch + 1'700'000'000LL * 10'000'000);
    test_links::FolderLinks links;
    auto kind = links.make(dir / "to-folder", dir / "target");
    // The kind of link can differ by machine; without one the "to-folder" row could not be
    // checked.
    ASSERT_TRUE(kind) << "no folder link can be made here";

    auto listing = list_folder(u(dir.path()));
    ASSERT_TRUE(listing) << listing.error().message;
    // ".env" has no hidden attribute set, yet counts as hidden by its leading dot, and that dot
    // starts no extension. "locked.TXT" expects its extension in lower case, and folders report
    // size 0.
    struct {
        char const* name;
        bool dir, link, hidden, readonly;
        std::uint64_t size;
        std::string ext;
    } const cases[] = {
        {"plain.txt", false, false, false, false, 5, "txt"},
        {"secret.txt", false, false, true, false, 1, "txt"},
        {"locked.TXT", false, false, false, true, 2, "txt"},
        {".env", false, false, true, false, 0, ""},
        {"target", true, false, false, false, 0, ""},
        {"to-folder", true, true, false, false, 0, ""},
    };
    for (auto const& c : cases) {
        FmEntry e = only_entry(*listing, c.name);
        EXPECT_EQ(e.dir, c.dir) << c.name;
        EXPECT_EQ(e.link, c.link) << c.name;
        EXPECT_EQ(e.hidden, c.hidden) << c.name;
        EXPECT_EQ(e.readonly, c.readonly) << c.name;
        EXPECT_EQ(e.size, c.size) << c.name;
        EXPECT_EQ(e.ext, c.ext) << c.name;
    }
    EXPECT_EQ(only_entry(*listing, "old.txt").modified, 0u);
    EXPECT_EQ(only_entry(*listing, "old.txt").created, 0u);
    // A link shows its target's times.
    EXPECT_EQ(only_entry(*listing, "to-folder").modified, 1'700'000'000u);
    EXPECT_EQ(only_entry(*listing, "target").created, 1'700'000'000u);
}

// The file system finds "Report.txt" under other letter case, and the entry takes its name from
// the path asked for.
TEST(WindowsListing, NamesDifferOnlyByTheirLetters) {
    test::TempDir dir;
    test::write_file(dir / "Report.txt", "abc");
    auto e = entry_at(u(dir / "REPORT.TXT"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->size, 3u);
    EXPECT_EQ(e->name, "REPORT.TXT");  // as given, not as stored
}

TEST(WindowsListing, FailuresAndEmptyFolders) {
    test::TempDir dir;
    test::write_file(dir / "file.txt", "x");
    fs::create_directory(dir / "empty");

    EXPECT_EQ(list_folder(u(dir / "missing")).error().message, win::windows_error_text(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(list_folder("").error().message, win::windows_error_text(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(list_folder(u(dir / "file.txt")));
    // The explicit length keeps the NUL inside the text; without it the literal would end there
    // and only the folder's own path would be tested.
    EXPECT_EQ(list_folder(u(dir.path()) + std::string("\0x", 2)).error().message, invalid_argument_text());
    auto empty = list_folder(u(dir / "empty"));
    ASSERT_TRUE(empty) << empty.error().message;
    // A folder without items must give an empty JSON array, not null.
    EXPECT_EQ(to_json(*empty)["entries"], nlohmann::json::array());
    EXPECT_FALSE(entry_at(u(dir / "missing")));
}

TEST(WindowsListing, ParentOfADriveAndOfARelativeName) {
    test::TempDir dir;
    fs::create_directory(dir / "docs");
    // The lambda ends ScopedCwd as soon as the listing is made. Windows cannot remove a folder
    // that is the working folder, so it must be left before `dir` is deleted.
    auto docs = [&] {
        ScopedCwd cwd(dir.path());
        return list_folder("docs");
    }();
    ASSERT_TRUE(docs) << docs.error().message;
    // A relative name has the parent "", while a drive root below has none, which becomes JSON
    // null.
    EXPECT_EQ(to_json(*docs)["parent"], "");
    auto root = list_folder("C:\\");
    ASSERT_TRUE(root) << root.error().message;
    EXPECT_EQ(to_json(*root)["parent"], nullptr);
    EXPECT_EQ(to_json(*list_folder(u(dir / "docs")))["parent"], u(dir.path()));
}

// Where the shell's folders are kept for this user, put back when done.
class ShellFolders {
public:
    ShellFolders() {
        RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_,
                        nullptr);
    }
    ~ShellFolders() {
        for (auto const& [name, old] : saved_) {
            // A value that existed gets its old text back; one that did not is deleted, so no
            // redirect is left behind.
            if (old)
                RegSetValueExW(key_, name.c_str(), 0, REG_EXPAND_SZ, reinterpret_cast<BYTE const*>(old->c_str()),
                               static_cast<DWORD>((old->size() + 1) * sizeof(wchar_t)));
            else
                RegDeleteValueW(key_, name.c_str());
        }
        RegCloseKey(key_);
    }
    void redirect(std::wstring const& name, fs::path const& to) {
        std::wstring old(1024, L'\0');
        DWORD size = static_cast<DWORD>(old.size() * sizeof(wchar_t));
        bool had = RegQueryValueExW(key_, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(old.data()), &size) ==
                   ERROR_SUCCESS;
        // The size comes back in bytes and counts the closing NUL: 10 bytes are 5 characters, of
        // which 4 are text.
        old.resize(had ? size / sizeof(wchar_t) - 1 : 0);
        // Saved before the write, so the destructor restores the value even when the check below
        // fails.
        saved_.emplace_back(name, had ? std::optional(old) : std::nullopt);
        std::wstring value = to.wstring();
        ASSERT_EQ(RegSetValueExW(key_, name.c_str(), 0, REG_EXPAND_SZ, reinterpret_cast<BYTE const*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

private:
    static constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    HKEY key_ = nullptr;
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

TEST(WindowsRoots, HomeThenTheKnownFoldersThatExistThenTheDrives) {
    test::TempDir home;
    for (auto name : {"Desk", "Pics", "Films"})
        fs::create_directory(home / name);
    // roots() takes the home from this variable, so the first place is the temporary folder.
    test::WideEnvVar profile(L"USERPROFILE", home.path().wstring());
    {
        ShellFolders folders;
        folders.redirect(L"Desktop", home / "Desk");
        // The system still names this folder although it does not exist; roots() then drops it for
        // not being a folder.
        folders.redirect(L"Personal", home / "Docs");  // missing
        // A place whose path equals the home is left out, so the home is listed once.
        folders.redirect(L"{374DE290-123F-4565-9164-39C4925E467B}", home.path());  // the home itself
        folders.redirect(L"My Pictures", home / "Pics");
        folders.redirect(L"My Music", home / "Music");  // missing
        folders.redirect(L"My Video", home / "Films");
        folders.redirect(L"My Videos", home / "Films");  // wine's name for it

        auto r = roots();
        std::string h = u(home.path());
        std::vector<std::pair<std::string, std::string>> places;
        for (auto const& p : r.places)
            places.emplace_back(p.id, p.path);
        EXPECT_EQ(places, (std::vector<std::pair<std::string, std::string>>{
                              {"home", h}, {"desktop", h + "\\Desk"}, {"pictures", h + "\\Pics"}, {"videos", h + "\\Films"}}));
        EXPECT_EQ(r.sep, "\\");
        bool c_drive = false;
        for (auto const& d : r.drives) {
            EXPECT_EQ(d.name, d.path);
            // A drive is its root such as "C:\", three characters.
            EXPECT_EQ(d.path.size(), 3u) << d.path;
            c_drive |= d.path == "C:\\";
        }
        EXPECT_TRUE(c_drive);
        EXPECT_TRUE(std::ranges::is_sorted(r.drives, {}, &FmDrive::path));
    }
}

TEST(WindowsRoots, WithoutAProfileThePlacesAreBareNamesUnderTheWorkingFolder) {
    test::TempDir dir;
    fs::create_directory(dir / "Downloads");
    // With the variable unset the home is "", and the system is not asked for its folders. Joining
    // "" and "Downloads" gives the bare name, which is found because the working folder holds it.
    test::WideEnvVar profile(L"USERPROFILE", std::nullopt);
    ScopedCwd cwd(dir.path());
    auto r = to_json(roots());
    // The home is listed even when empty; the other places are missing because only "Downloads"
    // was created.
    EXPECT_EQ(r["places"], nlohmann::json::parse(R"([{"id":"home","path":""},{"id":"downloads","path":"Downloads"}])"));
}

}  // namespace
}  // namespace zelvo::file_manager
