/*
 * Covers what links, pipes and devices do to search, properties and preview on Linux. The trees
 * hold links that lead back up or out, so a walk that followed them would loop or count too much.
 * Expected byte counts include the length of each link's target text, which is the size Linux
 * reports for a link itself.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "base/os_error.h"
#include "file-manager/src/file_manager.h"
#include "file-manager/src/test_support.h"
#include "tests/kit/kit.h"

namespace zelvo::file_manager {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;
using test_support::expect_properties;
using test_support::found_names;

std::string s(fs::path const& p) { return p.string(); }

class LinuxInspect : public ::testing::Test {
protected:
    fs::path at(std::string_view name) const { return dir_ / name; }
    test::TempDir dir_;
};

TEST_F(LinuxInspect, LinkCyclesEndBothWalks) {
    test::write_file(at("tree/inner/file.txt"), "");
    // Leads from inside the tree back to its top. The search must report it as an item without
    // entering it, and likewise must not find hidden-target.txt through jump.
    fs::create_directory_symlink(at("tree"), at("tree/inner/loop"));
    fs::create_directory(at("elsewhere"));
    test::write_file(at("elsewhere/hidden-target.txt"), "");
    fs::create_directory_symlink(at("elsewhere"), at("tree/jump"));
    auto r = file_manager::search(s(at("tree")), "", 500);
    EXPECT_EQ(found_names(r), (Names{"inner", "file.txt", "loop", "jump"}));
    EXPECT_TRUE(r.complete);
    // Entries describe what the link leads to.
    for (auto const& e : r.entries) {
        if (e.name == "loop") {
            EXPECT_TRUE(e.dir && e.link);
        }
    }
    // The links count as files of their own size; only "inner" is walked.
    auto props = properties(s(at("tree")));
    ASSERT_TRUE(props && props->contains);
    // The one folder is inner; the three files are file.txt, loop and jump. file.txt is empty, so
    // the bytes are just the two target paths.
    EXPECT_EQ(props->contains->dirs, 1u);
    EXPECT_EQ(props->contains->files, 3u);
    EXPECT_EQ(props->contains->bytes, s(at("tree")).size() + s(at("elsewhere")).size());
}

TEST_F(LinuxInspect, PropertiesOfFilesFoldersAndLinks) {
    test::write_file(at("f/one"), "1");
    test::write_file(at("f/sub/two"), "22");
    fs::create_directory(at("f/sub/empty"));
    fs::create_directory(at("big"));
    test::write_file(at("big/content"), "0123456789");
    fs::create_directory_symlink(at("big"), at("f/jump"));  // counted as a file, not walked
    fs::create_directory(at("empty"));
    fs::create_directory_symlink(at("f"), at("to-f"));

    // "to-f" expects the same as "f": a link given as the start is followed, while the link jump
    // inside is counted as a file. That makes one, two and jump, with 1 + 2 bytes plus the length
    // of jump's target path.
    struct {
        char const* path;
        std::optional<FmContains> contains;
    } const cases[] = {
        {"f/one", std::nullopt},
        {"empty", FmContains{0, 0, 0}},
        {"f", FmContains{3, 2, 3 + s(at("big")).size()}},
        {"to-f", FmContains{3, 2, 3 + s(at("big")).size()}},
    };
    for (auto const& c : cases)
        expect_properties(s(at(c.path)), c.contains);
    EXPECT_EQ(properties(s(at("missing"))).error().message, kNotFound);
    EXPECT_EQ(to_json(*properties(s(at("empty"))))["contains"].dump(), R"({"bytes":0,"dirs":0,"files":0})");
}

TEST_F(LinuxInspect, PreviewOfSpecialFilesNeverBlocksNorReadsWithoutEnd) {
    // The pipe has no writer, so an ordinary blocking open for reading would wait forever.
    ASSERT_EQ(mkfifo(s(at("pipe.txt")).c_str(), 0600), 0);
    // Reached through a link with an image name: the kind of file must decide before the
    // extension, as /dev/zero has no end.
    fs::create_symlink("/dev/zero", at("zero.png"));
    fs::create_directory(at("folder.png"));
    for (auto name : {"pipe.txt", "zero.png"})
        EXPECT_EQ(to_json(*preview(s(at(name)))).dump(), R"({"kind":"binary"})") << name;
    EXPECT_EQ(preview(s(at("folder.png"))).error().message, os_error_text(EISDIR));
    EXPECT_EQ(preview(s(at("missing.txt"))).error().message, os_error_text(ENOENT));
}

}  // namespace
}  // namespace zelvo::file_manager
