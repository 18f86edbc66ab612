#include "file-manager/src/entry.h"

#include <gtest/gtest.h>

namespace zelvo::file_manager {
namespace {

FmEntry named(std::string name, bool dir = false, std::string path = "") {
    FmEntry e;
    e.name = std::move(name);
    e.dir = dir;
    e.path = std::move(path);
    return e;
}

std::vector<std::string> names_in_order(std::vector<FmEntry> entries) {
    sort_listing(entries);
    std::vector<std::string> out;
    for (auto const& e : entries)
        out.push_back(e.path.empty() ? e.name : e.path);
    return out;
}

TEST(ListingOrder, FoldersFirstThenLowerCasedCodePoints) {
    using Names = std::vector<std::string>;
    struct {
        char const* what;
        std::vector<FmEntry> listed;
        Names shown;
    } const cases[] = {
        {"folders first", {named("b.txt"), named("a.txt"), named("B", true), named("A", true)},
         Names{"A", "B", "a.txt", "b.txt"}},
        {"code points, no accent folding", {named("\u00c4.txt"), named("z.txt"), named("a.txt")},
         Names{"a.txt", "z.txt", "\u00c4.txt"}},
        {"no numeric order", {named("file9"), named("file10")}, Names{"file10", "file9"}},
        {"a prefix first", {named("abc"), named("ab")}, Names{"ab", "abc"}},
        {"equal lower-cased names keep the listed order",
         {named("Read", false, "1"), named("read", false, "2"), named("READ", false, "3")}, Names{"1", "2", "3"}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(names_in_order(c.listed), c.shown) << c.what;
}

// Final sigma lower-cases to ς (U+03C2), which sorts before σ (U+03C3).
TEST(ListingOrder, FinalSigmaLowerCasesByItsContext) {
    std::vector<FmEntry> listed{named("\u039f\u03a3\u03a3", false, "1"), named("\u03bf\u03c3\u03c2", false, "2"),
                                named("\u03bf\u03c3\u03c3", false, "3")};
    EXPECT_EQ(names_in_order(listed), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(FmEntry, NameHiddenAndExtensionFromThePath) {
    struct {
        std::string_view path;
        std::string_view name;
        bool hidden;
        std::string_view ext;
    } const cases[] = {
        {"/d/.env", ".env", true, ""},
        {"/d/Photo.JPG", "Photo.JPG", false, "jpg"},
        {"/d/archive.tar.gz", "archive.tar.gz", false, "gz"},
        {"/d/name.", "name.", false, ""},
        {"/d/\u0130MAGE.\u00c9X", "\u0130MAGE.\u00c9X", false, "\u00e9x"},
        {"/", "/", false, ""},
        {"/d/..", "/d/..", false, ""},
        {"/d/bad\xff.txt", "bad\ufffd.txt", false, "txt"},
    };
    for (auto const& c : cases) {
        FmEntry e;
        describe_path(e, c.path);
        EXPECT_EQ(e.name, c.name) << c.path;
        EXPECT_EQ(e.hidden, c.hidden) << c.path;
        EXPECT_EQ(e.ext, c.ext) << c.path;
    }
}

TEST(FmEntry, JsonHasTheTenKeysInByteOrder) {
    FmEntry e = named("a.txt", false, "/d/a.txt");
    e.size = 5;
    e.modified = 7;
    e.ext = "txt";
    EXPECT_EQ(to_json(e).dump(),
              R"({"created":0,"dir":false,"ext":"txt","hidden":false,"link":false,"modified":7,"name":"a.txt",)"
              R"("path":"/d/a.txt","readonly":false,"size":5})");
}

TEST(FiletimeToUnix, WholeSecondsSince1970) {
    struct {
        std::int64_t filetime;
        std::uint64_t unix;
    } const cases[] = {
        {116444736000000000, 0},          {116444736000000000 + 10'000'000, 1},
        {116444736000000000 + 19'999'999, 1}, {116444735999999999, 0},
        {0, 0},                           {-1, 0},
        {133000000000000000, 1655526400},
    };
    for (auto const& c : cases)
        EXPECT_EQ(filetime_to_unix(c.filetime), c.unix) << c.filetime;
}

TEST(MediaType, FifteenExtensionsInAnyCase) {
    struct {
        std::string_view ext;
        std::optional<std::string_view> mime;
    } const cases[] = {
        {"jpg", "image/jpeg"}, {"JPEG", "image/jpeg"},     {"png", "image/png"},      {"svg", "image/svg+xml"},
        {"ico", "image/x-icon"}, {"Mp3", "audio/mpeg"},    {"wav", "audio/wav"},      {"pdf", "application/pdf"},
        {"webm", "video/webm"}, {"docx", std::nullopt},    {"zip", std::nullopt},     {"", std::nullopt},
        {"jpg ", std::nullopt},
    };
    for (auto const& c : cases)
        EXPECT_EQ(media_type(c.ext), c.mime) << c.ext;
}

}  // namespace
}  // namespace zelvo::file_manager
