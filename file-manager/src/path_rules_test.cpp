/*
 * Checks the path rules with tables of texts and expected answers, for both path styles on
 * whatever system runs them. Nothing here reads the disk, so the folders named in the tables need
 * not exist. Each failure names its row through a trace or a streamed message, because a loop runs
 * many rows through the same line.
 */
#include "file-manager/src/path_rules.h"

#include <gtest/gtest.h>

namespace zelvo::file_manager {
namespace {

constexpr auto W = PathStyle::Windows;
constexpr auto P = PathStyle::Posix;
// Stands for "no answer", which the tables keep apart from "": "docs" has the parent "", while
// "C:\" has none.
constexpr std::optional<std::string_view> none = std::nullopt;

struct SplitCase {
    PathStyle style;
    std::string_view path;
    std::optional<std::string_view> final;
    std::optional<std::string_view> parent;
};

// Both functions run on the same row because they read the same parse. A row may have a parent but
// no final name: "C:\a\.." ends in "..", yet its parent is "C:\a".
TEST(PathRules, FinalComponentAndParent) {
    SplitCase const cases[] = {
        {W, "C:\\Users\\x\\", "x", "C:\\Users"},
        {W, "C:\\Users", "Users", "C:\\"},
        {W, "C:\\", none, none},
        {W, "C:", none, none},
        {W, "C:docs", "docs", "C:"},
        {W, "\\", none, none},
        {W, "docs", "docs", ""},
        {W, "", none, none},
        {W, "C:\\a\\..", none, "C:\\a"},
        {W, "C:/Users//Public/.", "Public", "C:/Users"},
        {W, "\\\\server\\share\\x", "x", "\\\\server\\share\\"},
        {W, "\\\\server\\share", none, none},
        {W, "\\\\?\\C:\\data", "data", "\\\\?\\C:\\"},
        // A verbatim path takes "/" as part of a name.
        {W, "\\\\?\\C:\\a/b", "a/b", "\\\\?\\C:\\"},
        {W, "\\\\?\\UNC\\srv\\sh\\f.txt", "f.txt", "\\\\?\\UNC\\srv\\sh\\"},
        {W, "\\\\.\\COM1", none, none},
        {W, ".\\a", "a", "."},
        {P, "/home/u/", "u", "/home"},
        {P, "/home", "home", "/"},
        {P, "/", none, none},
        {P, "docs", "docs", ""},
        {P, "", none, none},
        {P, "a/..", none, "a"},
        {P, "a//b/./", "b", "a"},
        {P, ".", none, ""},
        // A backslash is an ordinary character here.
        {P, "/tmp/a\\b", "a\\b", "/tmp"},
    };
    for (auto const& c : cases) {
        // Names the path in both checks of the row; it goes at the end of each pass.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(final_component(c.path, c.style), c.final);
        EXPECT_EQ(parent_path(c.path, c.style), c.parent);
    }
}

// The folder text is never rewritten, so "C:/Users" keeps its slash and gains a backslash before
// the name. In the POSIX row "a\" the backslash is part of the name, so "/" is still added.
TEST(PathRules, JoinKeepsTheFolderSeparators) {
    struct {
        PathStyle style;
        std::string_view dir, name, joined;
    } const cases[] = {
        {W, "C:/Users", "Public", "C:/Users\\Public"},
        {W, "C:\\", "x", "C:\\x"},
        {W, "C:", "x", "C:x"},
        {W, "", "x", "x"},
        {W, "C:\\a/", "x", "C:\\a/x"},
        {P, "/home/u", "x", "/home/u/x"},
        {P, "/", "x", "/x"},
        {P, "", "x", "x"},
        {P, "a\\", "x", "a\\/x"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(join_path(c.dir, c.name, c.style), c.joined) << c.dir << " + " << c.name;
}

// The last dot decides: ".a.b" splits at index 2 into ".a" and "b". A dot at index 0 does not
// split, and "name." has an extension that is present but empty.
TEST(PathRules, StemAndExtension) {
    struct {
        std::string_view name, stem;
        std::optional<std::string_view> extension;
    } const cases[] = {
        {"archive.tar.gz", "archive.tar", "gz"}, {".bashrc", ".bashrc", none}, {"name.", "name", ""},
        {"README", "README", none},              {".a.b", ".a", "b"},         {"Photo.JPG", "Photo", "JPG"},
    };
    for (auto const& c : cases) {
        auto parts = split_name(c.name);
        EXPECT_EQ(parts.stem, c.stem) << c.name;
        EXPECT_EQ(parts.extension, c.extension) << c.name;
    }
}

// The trailing separator of "C:\d\data\" is gone from the candidate, since the name is replaced
// after the parent "C:\d". For "name." the empty extension still brings its dot back: "name (2).".
TEST(PathRules, NumberedNames) {
    struct {
        PathStyle style;
        std::string_view path;
        int n;
        std::string_view candidate;
    } const cases[] = {
        {W, "C:\\d\\report.pdf", 2, "C:\\d\\report (2).pdf"},
        {W, "C:\\d\\report.pdf", 3, "C:\\d\\report (3).pdf"},
        {W, "C:\\d\\data\\", 2, "C:\\d\\data (2)"},
        {P, "/d/.gitignore", 2, "/d/.gitignore (2)"},
        {P, "/d/a.tar.gz", 2, "/d/a.tar (2).gz"},
        {P, "/d/photos.old", 9999, "/d/photos (9999).old"},
        {P, "/d/name.", 2, "/d/name (2)."},
        {P, "x", 2, "x (2)"},
        {P, "/", 2, "/ (2)"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(numbered_name(c.path, c.n, c.style), c.candidate) << c.path;
}

TEST(PathRules, ReplaceFinal) {
    EXPECT_EQ(replace_final("C:\\d\\x.txt", "y.txt", W), "C:\\d\\y.txt");
    // A root has no final name to replace, so the name is joined to it.
    EXPECT_EQ(replace_final("C:\\", "y", W), "C:\\y");
    // The parent of a single relative name is "", and joining to "" adds no separator, so the
    // result stays relative.
    EXPECT_EQ(replace_final("x.txt", "y.txt", P), "y.txt");
    EXPECT_EQ(replace_final("/d/sub/", "y", P), "/d/y");
}

// Guards the test for putting a folder into itself. The rows cover the folder itself, letter case,
// mixed separators, names that merely begin alike, and ".." that leads back out: "C:\a\..\b"
// resolves to "C:\b", outside "C:\a".
TEST(PathRules, IntoItself) {
    struct {
        PathStyle style;
        std::string_view inner, outer;
        bool inside;
    } const cases[] = {
        {W, "C:\\a\\b", "C:\\a", true},
        {W, "C:\\a\\b", "c:\\A", true},
        {W, "c:/A/SUB", "C:\\a", true},
        {W, "C:\\a", "C:\\a", true},
        {W, "C:\\ab", "C:\\a", false},
        {W, "C:\\a\\..\\b", "C:\\a", false},
        {W, "D:\\a\\b", "C:\\a", false},
        {W, "sub\\x", "C:\\work", true},    // relative, against the working folder
        {W, "\\work\\x", "C:\\work", true},  // rooted, on the working folder's drive
        {W, "C:x", "C:\\work", true},
        {W, "\\\\srv\\share\\a\\b", "\\\\SRV\\share\\a", true},
        {W, "C:\\", "C:\\a", false},
        {P, "/a/b", "/a", true},
        {P, "/a", "/a/", true},
        {P, "/A/b", "/a", false},  // letter case counts here
        {P, "/ab", "/a", false},
        {P, "/a/./b/../c", "/a/c", true},
        {P, "sub/../x", "/work/x", true},
        {P, "/x", "/", true},
    };
    // The working folder must fit the row's style, because relative rows depend on it: "C:x"
    // becomes "C:\work\x", and "sub/../x" becomes "/work/x".
    for (auto const& c : cases)
        EXPECT_EQ(lies_inside(c.inner, c.outer, c.style == W ? "C:\\work" : "/work", c.style), c.inside)
            << c.inner << " in " << c.outer;
}

}  // namespace
}  // namespace zelvo::file_manager
