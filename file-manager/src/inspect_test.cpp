// Search, properties and preview on a real folder tree, by the rules every
// system shares.
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "base/utf8_path.h"
#include "file-manager/src/file_manager.h"
#include "file-manager/src/path_rules.h"
#include "file-manager/src/test_support.h"
#include "tests/kit/kit.h"

namespace zelvo::file_manager {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;
using test_support::expect_properties;
using test_support::found_names;

std::string s(fs::path const& p) { return path_utf8(p); }

// A file of `size` bytes that holds `head` at its start and zeros after.
void sparse_file(fs::path const& path, std::uint64_t size, std::string_view head = "") {
    // The head must be written before the resize: resize_file keeps what is there and fills the
    // added part with zero bytes. A head longer than `size` would be cut to it.
    test::write_file(path, head);
    fs::resize_file(path, size);
}

// GoogleTest builds a fresh fixture for each test, so every test has its own dir_ and file names
// may repeat between tests.
class Inspect : public ::testing::Test {
protected:
    fs::path at(std::string_view name) const { return dir_ / name; }
    std::string root() const { return s(dir_.path()); }
    test::TempDir dir_;
};

TEST_F(Inspect, SearchMatchesNamesWithoutRegardToCase) {
    test::write_file(at("report.docx"), "");
    test::write_file(at("sub/Doc.txt"), "");
    test::write_file(at("sub/deeper/INDEX.DOC"), "");
    test::write_file(at("other.txt"), "");
    struct {
        std::string query;
        // Held as a set, so this test says nothing about the order of the hits;
        // SearchWalksRootItemsFirst does that.
        Names found;
    } const cases[] = {
        {"DOC", {"report.docx", "Doc.txt", "INDEX.DOC"}},
        {"index", {"INDEX.DOC"}},
        {"", {"report.docx", "sub", "Doc.txt", "deeper", "INDEX.DOC", "other.txt"}},
        {"nothing", {}},
    };
    for (auto const& c : cases) {
        auto r = file_manager::search(root(), c.query, 500);
        EXPECT_EQ(found_names(r), c.found) << c.query;
        EXPECT_TRUE(r.complete) << c.query;
    }
    // A start that does not exist is no error but an empty, complete result. A start that is a
    // file also counts as complete.
    EXPECT_EQ(file_manager::search(s(at("missing")), "", 500).entries.size(), 0u);
    EXPECT_TRUE(file_manager::search(s(at("missing")), "", 500).complete);
    EXPECT_TRUE(file_manager::search(s(at("other.txt")), "", 500).complete);
}

// İ lower-cases fully to i and a combining dot above.
TEST_F(Inspect, SearchLowerCasesFully) {
    // The query spells out that longer form. A mapping of one letter to one letter would turn the
    // name into "index.doc", which does not contain the query.
    test::write_file(at("sub/\u0130ndex.DOC"), "");
    EXPECT_EQ(found_names(file_manager::search(root(), "i\u0307ndex", 500)), Names{"\u0130ndex.DOC"});
}

TEST_F(Inspect, SearchCapsAndLimits) {
    // Six items below the root: a, b, c, sub, sub/d, sub/e.
    for (auto name : {"a", "b", "c", "sub/d", "sub/e"})
        test::write_file(at(name), "");
    // The empty query matches every item, so hits and examined items run level and each bound can
    // be tested alone. With a cap of 5 the sixth item stays unexamined, so the result is
    // incomplete. With a limit of 6 all six are found, yet the result still counts as cut off;
    // only a limit of 7 proves that nothing was left.
    struct {
        std::uint64_t limit;
        std::size_t item_cap;
        std::size_t found;
        bool complete;
    } const cases[] = {
        {500, 6, 6, true},   // exactly the cap: every item examined
        {500, 5, 5, false},  // one item more than the cap
        {6, 100, 6, false},  // the limit reached, even with nothing left
        {7, 100, 6, true},
        {2, 100, 2, false},
        {0, 100, 0, false},
    };
    for (auto const& c : cases) {
        auto r = file_manager::search(root(), "", c.limit, c.item_cap);
        EXPECT_EQ(r.entries.size(), c.found) << c.limit << " " << c.item_cap;
        EXPECT_EQ(r.complete, c.complete) << c.limit << " " << c.item_cap;
    }
}

TEST_F(Inspect, SearchWalksRootItemsFirst) {
    test::write_file(at("x/deep.txt"), "");
    test::write_file(at("top.txt"), "");
    // The folder x does not match ".txt", so just the two files remain. deep.txt is created first
    // but lies one level down, so it must come after top.txt.
    auto r = file_manager::search(root(), ".txt", 500);
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].name, "top.txt");
    EXPECT_EQ(r.entries[1].path, join_path(s(at("x")), "deep.txt", kNativeStyle));
}

TEST_F(Inspect, PropertiesOfFilesAndFolders) {
    test::write_file(at("f/one"), "1");
    test::write_file(at("f/sub/two"), "22");
    fs::create_directory(at("f/sub/empty"));
    fs::create_directory(at("empty"));
    // The numbers are files, folders and bytes, and the folder asked about does not count itself.
    // For "f" these are the files one and sub/two, the folders sub and sub/empty, and 1 + 2 = 3
    // bytes. A file has no counts at all, which differs from an empty folder's zeros.
    struct {
        char const* path;
        std::optional<FmContains> contains;
    } const cases[] = {
        {"f/one", std::nullopt},
        {"empty", FmContains{0, 0, 0}},
        {"f", FmContains{2, 2, 3}},
    };
    for (auto const& c : cases)
        expect_properties(s(at(c.path)), c.contains);
    EXPECT_EQ(properties(s(at("missing"))).error().message, kNotFound);
    EXPECT_EQ(to_json(*properties(s(at("empty"))))["contains"].dump(), R"({"bytes":0,"dirs":0,"files":0})");
}

TEST_F(Inspect, PropertiesStopAtTheirCap) {
    for (auto name : {"a", "b", "c", "d"})
        test::write_file(at(std::string("f/") + name), "x");
    // Four files lie in the folder: a cap of 4 lets all be counted, a cap of 3 stops after three.
    // Even a cap of 0 must leave `contains` set, since the check below dereferences it.
    struct {
        std::size_t cap;
        std::uint64_t files;
    } const cases[] = {{4, 4}, {3, 3}, {0, 0}};
    for (auto const& c : cases)
        EXPECT_EQ(properties(s(at("f")), c.cap)->contains->files, c.files) << c.cap;
}

TEST_F(Inspect, PreviewAtTheRealSizeBoundaries) {
    // 12 * 1024 * 1024 bytes for media and 256 * 1024 for text. The calls below pass no limits, so
    // these constants must change together with the default ones.
    constexpr std::uint64_t kMedia = 12'582'912;
    constexpr std::uint64_t kText = 262'144;
    sparse_file(at("photo.PNG"), kMedia);
    sparse_file(at("clip.mp4"), kMedia + 1);
    // Without a head the logs would start with zero bytes and count as binary. The zeros after the
    // head lie beyond the part that is probed, so they do not matter.
    std::string head(8000, 'a');
    sparse_file(at("exact.log"), kText, head);
    sparse_file(at("longer.log"), kText + 1, head);

    auto photo = preview(s(at("photo.PNG")));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->kind, FmPreview::Kind::Media);
    EXPECT_EQ(photo->mime, "image/png");
    // Base64 writes 4 characters for each 3 bytes, rounded up: 12,582,912 / 3 = 4,194,304 groups,
    // so 16,777,216 characters.
    EXPECT_EQ(photo->data.size(), 4 * ((kMedia + 2) / 3));
    EXPECT_EQ(to_json(*preview(s(at("clip.mp4")))).dump(), R"({"kind":"big"})");

    auto exact = preview(s(at("exact.log")));
    EXPECT_EQ(exact->kind, FmPreview::Kind::Text);
    EXPECT_EQ(exact->text.size(), kText);
    EXPECT_FALSE(exact->truncated);
    auto longer = preview(s(at("longer.log")));
    EXPECT_EQ(longer->text.size(), kText);
    EXPECT_TRUE(longer->truncated);
}

TEST_F(Inspect, PreviewKindsWithSmallLimits) {
    PreviewLimits const small{.media_bytes = 10, .text_bytes = 16, .probe_bytes = 4};
    test::write_file(at("ten.jpg"), "0123456789");
    test::write_file(at("eleven.jpg"), "0123456789A");
    test::write_file(at("notes.txt"), "");
    // The explicit length is needed, because a string built from the bare literal would end before
    // the zero byte. Here the zero is the last of the 4 probed bytes; in the next file it is the
    // fifth and goes unseen.
    test::write_file(at("zero-4th"), std::string("abc\0", 4));
    test::write_file(at("zero-5th.docx"), std::string("abcd\0", 5));
    test::write_file(at("long.zip"), "0123456789abcdefXYZ");
    test::write_file(at("bad.txt"), "a\xff");
    // ten.jpg fills the media limit of 10 exactly, and eleven.jpg is one byte over. long.zip shows
    // that its name does not make it binary: its 19 bytes are cut to 16 characters of text. The
    // invalid byte in bad.txt comes back as U+FFFD, written as its three UTF-8 bytes.
    struct {
        char const* name;
        char const* json;
    } const cases[] = {
        {"ten.jpg", R"({"data":"MDEyMzQ1Njc4OQ==","kind":"media","mime":"image/jpeg"})"},
        {"eleven.jpg", R"({"kind":"big"})"},
        {"notes.txt", R"({"kind":"text","text":"","truncated":false})"},
        {"zero-4th", R"({"kind":"binary"})"},
        {"zero-5th.docx", R"({"kind":"text","text":"abcd\u0000","truncated":false})"},
        {"long.zip", R"({"kind":"text","text":"0123456789abcdef","truncated":true})"},
        {"bad.txt", R"({"kind":"text","text":"a)" "\xef\xbf\xbd" R"(","truncated":false})"},
    };
    for (auto const& c : cases) {
        auto p = preview(s(at(c.name)), small);
        ASSERT_TRUE(p) << c.name << ": " << p.error().message;
        EXPECT_EQ(to_json(*p).dump(), c.json) << c.name;
    }
}

}  // namespace
}  // namespace zelvo::file_manager
