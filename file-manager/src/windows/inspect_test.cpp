#include <windows.h>

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "base/utf8_path.h"
#include "base/windows/utf16.h"
#include "file-manager/src/file_manager.h"
#include "file-manager/src/test_support.h"
#include "file-manager/src/windows/folder_link_for_tests.h"
#include "tests/kit/kit.h"

namespace zelvo::file_manager {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;
using test_support::found_names;

class WindowsInspect : public ::testing::Test {
protected:
    fs::path at(std::string_view name) const { return dir_ / name; }
    std::string s(std::string_view name) const { return path_utf8(at(name)); }
    std::string root() const { return path_utf8(dir_.path()); }
    test::TempDir dir_;
    test_links::FolderLinks links_;  // gone before the folders that hold them
};

TEST_F(WindowsInspect, FolderLinksAreReportedButNeverWalkedInto) {
    test::write_file(at("tree/inner/file.txt"), "");
    ASSERT_TRUE(links_.make(at("tree/inner/loop"), at("tree")));
    test::write_file(at("elsewhere/far.txt"), "12345");
    ASSERT_TRUE(links_.make(at("tree/jump"), at("elsewhere")));

    auto r = file_manager::search(s("tree"), "", 500);
    EXPECT_EQ(found_names(r), (Names{"inner", "file.txt", "loop", "jump"}));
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
