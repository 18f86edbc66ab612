#include <windows.h>

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "base/utf8_path.h"
#include "base/windows/utf16.h"
#include "file-manager/src/file_manager.h"
#include "file-manager/src/windows/folder_link_for_tests.h"
#include "tests/kit/kit.h"

namespace zelvo::file_manager {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

Names names(FmSearchResult const& r) {
    Names out;
    for (auto const& e : r.entries)
        out.insert(e.name);
    return out;
}

class WindowsInspect : public ::testing::Test {
protected:
    fs::path at(std::string_view name) const { return dir_ / name; }
    std::string s(std::string_view name) const { return path_utf8(at(name)); }
    std::string root() const { return path_utf8(dir_.path()); }
    test::TempDir dir_;
    test_links::FolderLinks links_;  // gone before the folders that hold them
};

TEST_F(WindowsInspect, SearchMatchesNamesWithoutRegardToCase) {
    test::write_file(at("report.docx"), "");
    test::write_file(at("sub/Doc.txt"), "");
    test::write_file(at("sub/deeper/INDEX.DOC"), "");
    test::write_file(at("other.txt"), "");
    struct {
        std::string query;
        Names found;
    } const cases[] = {
        {"DOC", {"report.docx", "Doc.txt", "INDEX.DOC"}},
        {"index", {"INDEX.DOC"}},
        {"", {"report.docx", "sub", "Doc.txt", "deeper", "INDEX.DOC", "other.txt"}},
        {"nothing", {}},
    };
    for (auto const& c : cases) {
        auto r = file_manager::search(root(), c.query, 500);
        EXPECT_EQ(names(r), c.found) << c.query;
        EXPECT_TRUE(r.complete) << c.query;
    }
    for (std::string missing : {s("missing"), s("other.txt")}) {
        auto r = file_manager::search(missing, "", 500);
        EXPECT_TRUE(r.entries.empty()) << missing;
        EXPECT_TRUE(r.complete) << missing;
    }
}

TEST_F(WindowsInspect, SearchWalksRootItemsFirstAndStopsAtItsCaps) {
    // Six items below the root: a, b, c, sub, sub\d, sub\e.
    for (auto name : {"a", "b", "c", "sub/d", "sub/e"})
        test::write_file(at(name), "");
    auto all = file_manager::search(root(), "", 500);
    ASSERT_EQ(all.entries.size(), 6u);
    EXPECT_EQ(all.entries[4].path, s("sub") + "\\d");
    struct {
        std::uint64_t limit;
        std::size_t item_cap;
        std::size_t found;
        bool complete;
    } const cases[] = {
        {500, 6, 6, true},   // exactly the cap: every item examined
        {500, 5, 5, false},  // one item more than the cap
        {6, 100, 6, false},  // the limit reached, even with nothing left
        {0, 100, 0, false},
    };
    for (auto const& c : cases) {
        auto r = file_manager::search(root(), "", c.limit, c.item_cap);
        EXPECT_EQ(r.entries.size(), c.found) << c.limit << " " << c.item_cap;
        EXPECT_EQ(r.complete, c.complete) << c.limit << " " << c.item_cap;
    }
}

TEST_F(WindowsInspect, FolderLinksAreReportedButNeverWalkedInto) {
    test::write_file(at("tree/inner/file.txt"), "");
    ASSERT_TRUE(links_.make(at("tree/inner/loop"), at("tree")));
    test::write_file(at("elsewhere/far.txt"), "12345");
    ASSERT_TRUE(links_.make(at("tree/jump"), at("elsewhere")));

    auto r = file_manager::search(s("tree"), "", 500);
    EXPECT_EQ(names(r), (Names{"inner", "file.txt", "loop", "jump"}));
    EXPECT_TRUE(r.complete);
    for (auto const& e : r.entries) {
        if (e.name == "loop" || e.name == "jump") {
            EXPECT_TRUE(e.dir && e.link) << e.name;
        }
    }

    // The links count as files of their own size; only "inner" is walked.
    auto props = properties(s("tree"));
    ASSERT_TRUE(props && props->contains);
    EXPECT_EQ(props->contains->dirs, 1u);
    EXPECT_EQ(props->contains->files, 3u);
    // A link to a folder gives the totals of what it leads to.
    auto through = properties(s("tree\\jump"));
    ASSERT_TRUE(through && through->contains);
    EXPECT_EQ(through->contains->files, 1u);
    EXPECT_EQ(through->contains->bytes, 5u);
}

TEST_F(WindowsInspect, PropertiesOfFilesAndFolders) {
    test::write_file(at("f/one"), "1");
    test::write_file(at("f/sub/two"), "22");
    fs::create_directory(at("f/sub/empty"));
    fs::create_directory(at("empty"));
    struct {
        char const* path;
        std::optional<FmContains> contains;
    } const cases[] = {
        {"f/one", std::nullopt},
        {"empty", FmContains{0, 0, 0}},
        {"f", FmContains{2, 2, 3}},
    };
    for (auto const& c : cases) {
        auto props = properties(s(c.path));
        ASSERT_TRUE(props) << c.path;
        EXPECT_EQ(props->entry.path, s(c.path));
        ASSERT_EQ(props->contains.has_value(), c.contains.has_value()) << c.path;
        if (c.contains) {
            EXPECT_EQ(props->contains->files, c.contains->files) << c.path;
            EXPECT_EQ(props->contains->dirs, c.contains->dirs) << c.path;
            EXPECT_EQ(props->contains->bytes, c.contains->bytes) << c.path;
        }
    }
    EXPECT_EQ(properties(s("missing")).error().message, kNotFound);
    EXPECT_EQ(properties(s("f"), 2)->contains->files, 1u);
}

TEST_F(WindowsInspect, PreviewKinds) {
    PreviewLimits const small{.media_bytes = 10, .text_bytes = 16, .probe_bytes = 4};
    test::write_file(at("ten.JPG"), "0123456789");
    test::write_file(at("eleven.jpg"), "0123456789A");
    test::write_file(at("notes.txt"), "");
    test::write_file(at("zero-4th"), std::string("abc\0", 4));
    test::write_file(at("zero-5th.docx"), std::string("abcd\0", 5));
    test::write_file(at("long.zip"), "0123456789abcdefXYZ");
    struct {
        char const* name;
        char const* json;
    } const cases[] = {
        {"ten.JPG", R"({"data":"MDEyMzQ1Njc4OQ==","kind":"media","mime":"image/jpeg"})"},
        {"eleven.jpg", R"({"kind":"big"})"},
        {"notes.txt", R"({"kind":"text","text":"","truncated":false})"},
        {"zero-4th", R"({"kind":"binary"})"},
        {"zero-5th.docx", R"({"kind":"text","text":"abcd\u0000","truncated":false})"},
        {"long.zip", R"({"kind":"text","text":"0123456789abcdef","truncated":true})"},
    };
    for (auto const& c : cases) {
        auto p = preview(s(c.name), small);
        ASSERT_TRUE(p) << c.name << ": " << p.error().message;
        EXPECT_EQ(to_json(*p).dump(), c.json) << c.name;
    }
}

TEST_F(WindowsInspect, PreviewFailuresAndDevices) {
    fs::create_directory(at("folder.png"));
    fs::create_directory(at("folder.txt"));
    EXPECT_EQ(preview(s("folder.txt")).error().message, win::windows_error_text(ERROR_ACCESS_DENIED));
    EXPECT_EQ(preview(s("folder.png")).error().message, win::windows_error_text(ERROR_ACCESS_DENIED));
    EXPECT_EQ(preview(s("missing.txt")).error().message, win::windows_error_text(ERROR_FILE_NOT_FOUND));
    // A device has no content to show, only a stream: never read as text.
    auto device = preview(s("NUL"));
    EXPECT_TRUE(!device || device->kind == FmPreview::Kind::Binary);
}

}  // namespace
}  // namespace zelvo::file_manager
