/*
 * Checks the desktop entry parser and the folder list splitter on literal texts, without touching
 * the file system.
 */
#include "base/xdg.h"

#include <gtest/gtest.h>

namespace zelvo::xdg {
namespace {

using Folders = std::vector<std::filesystem::path>;

TEST(DesktopEntryKeys, OnlyTheEntryGroupWithItsEscapesUndone) {
    // Mixes \r\n and \n line ends. The unknown escape \q must keep its backslash, the second Icon
    // must win, and the later group's Name must not replace the first.
    auto keys = desktop_entry_keys("# Name=comment\r\n[Desktop Entry]\r\nName = Zelvo\\sGames\r\nName[fa]=\u0628\u0627\u0632\u06cc\n"
                                   "Exec=run\\tnow \\\\ \\q\nIcon=a\nIcon=b\nno equals sign\n[Desktop Action Play]\nName=Play\n");
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, (EntryKeys{{"Name", "Zelvo Games"},
                                {"Name[fa]", "\u0628\u0627\u0632\u06cc"},
                                {"Exec", "run\tnow \\ \\q"},
                                {"Icon", "b"}}));
    EXPECT_FALSE(desktop_entry_keys("Name=Zelvo\n[Desktop Action Play]\nName=Play\n"));
    // A group without keys gives an empty map, unlike the missing group above, which gives none.
    EXPECT_EQ(desktop_entry_keys("[Desktop Entry]"), EntryKeys{});
}

TEST(FolderList, AbsoluteItemsInOrderElseTheFallback) {
    struct {
        char const* name;
        std::optional<std::string> list;
        Folders want;
    } const cases[] = {
        {"unset", std::nullopt, {"/usr/local/share", "/usr/share"}},
        {"empty", "", {"/usr/local/share", "/usr/share"}},
        {"in order", "/b:/a", {"/b", "/a"}},
        {"empty and relative items dropped", ":/a::share:./b:/c/", {"/a", "/c/"}},
        {"nothing absolute", "share", {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Paths are compared as written, so "/c/" keeps its final slash.
        EXPECT_EQ(folder_list(c.list, "/usr/local/share:/usr/share"), c.want);
    }
}

}  // namespace
}  // namespace zelvo::xdg
