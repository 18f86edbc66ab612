// The file commands through the dispatcher, on a real folder tree in the
// file-manager build, and refused in every other build.
#include <filesystem>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "file-manager/src/os.h"
#include "src/shell/family.h"
#include "src/shell/test_shell.h"
#include "tests/kit/kit.h"

namespace zelvo::shell {
namespace {

namespace fs = std::filesystem;
using testing::err;
using testing::ok;
using testing::ok_null;

bool file_manager_build() { return panel_names("app/file-manager"); }

std::string quoted(fs::path const& p) { return nlohmann::json(p.string()).dump(); }

// A fake of this system's opener (xdg-open, explorer), so no test opens a
// real window on the desktop.
struct FakeOpener : test::FakeProgram {
    FakeOpener() : FakeProgram(file_manager::os::opener("x").program) {}
};

TEST(FileCommands, ArgumentsAreReadBeforeTheSwitch) {
    FakeOpener opener;
    testing::TestShell shell;
    std::string refusal = "file commands are only available in the File Manager app";
    struct {
        char const* command;
        char const* args;
        std::string outside;  // the answer in every other build
    } const cases[] = {
        {"fm_rename", R"({"path":"/x"})", "invalid args `name` for command `fm_rename`: command fm_rename missing required key name"},
        {"fm_copy", R"({"sources":"/x","dest":"/y"})",
         "invalid args `sources` for command `fm_copy`: invalid type: string \"/x\", expected a sequence"},
        {"fm_trash", "{}", "invalid args `paths` for command `fm_trash`: command fm_trash missing required key paths"},
        {"fm_roots", "{}", refusal},
        {"fm_list", R"({"path":"/"})", refusal},
        {"fm_move", R"({"sources":[],"dest":"/"})", refusal},
        {"fm_open", R"({"path":"/"})", refusal},
    };
    for (auto const& c : cases) {
        auto outcome = shell.call(c.command, c.args);
        if (c.outside != refusal || !file_manager_build())
            EXPECT_EQ(outcome, err(c.outside)) << c.command;
        else
            EXPECT_TRUE(outcome.ok) << c.command << ": " << outcome.text;
    }
    if (file_manager_build())
        EXPECT_TRUE(opener.wait_for_runs(1));
    else
        EXPECT_TRUE(opener.calls().empty());
}

class FileCommandsInTheirBuild : public ::testing::Test {
protected:
    void SetUp() override {
        if (!file_manager_build())
            GTEST_SKIP() << "the file commands refuse in this build";
    }
    testing::Outcome call(std::string command, nlohmann::json args) { return shell_.call(command, args.dump()); }
    std::string at(std::string_view name) const { return (dir_ / name).string(); }

    test::TempDir dir_;
    testing::TestShell shell_;
};

TEST_F(FileCommandsInTheirBuild, ListingAndRoots) {
    test::write_file(dir_ / "b.txt", "12");
    fs::create_directory(dir_ / "A");
    auto listed = call("fm_list", {{"path", dir_.path().string()}});
    ASSERT_TRUE(listed.ok) << listed.text;
    auto json = nlohmann::json::parse(listed.text);
    EXPECT_EQ(json["parent"], dir_.path().parent_path().string());
    ASSERT_EQ(json["entries"].size(), 2u);
    EXPECT_EQ(json["entries"][0]["name"], "A");
    auto file = json["entries"][1];
    EXPECT_EQ(file.dump().substr(0, 11), R"({"created":)");
    EXPECT_EQ(file["size"], 2);
    EXPECT_EQ(file["ext"], "txt");

    auto roots = call("fm_roots", nlohmann::json::object());
    ASSERT_TRUE(roots.ok);
    EXPECT_EQ(nlohmann::json::parse(roots.text)["places"][0]["id"], "home");
}

TEST_F(FileCommandsInTheirBuild, AMissingFolderIsTheSystemsError) {
    EXPECT_EQ(call("fm_list", {{"path", at("missing")}}), err("No such file or directory (os error 2)"));
}

TEST_F(FileCommandsInTheirBuild, CreateRenameCopyAndMove) {
    EXPECT_EQ(call("fm_new_file", {{"path", at("New.txt")}}), ok(R"({"path":)" + quoted(dir_ / "New.txt") + "}"));
    EXPECT_EQ(call("fm_new_file", {{"path", at("New.txt")}}), ok(R"({"path":)" + quoted(dir_ / "New (2).txt") + "}"));
    EXPECT_EQ(call("fm_mkdir", {{"path", at("a/b")}}), ok(R"({"path":)" + quoted(dir_ / "a/b") + "}"));
    EXPECT_EQ(call("fm_rename", {{"path", at("New.txt")}, {"name", "x.txt"}}),
              ok(R"({"path":)" + quoted(dir_ / "x.txt") + "}"));
    EXPECT_EQ(call("fm_rename", {{"path", at("x.txt")}, {"name", "New (2).txt"}}),
              err("a file with this name already exists"));
    EXPECT_EQ(call("fm_rename", {{"path", at("x.txt")}, {"name", "a:b"}}), err("invalid name"));

    EXPECT_EQ(call("fm_copy", {{"sources", {at("x.txt")}}, {"dest", at("a")}}), ok(R"({"done":1})"));
    EXPECT_EQ(call("fm_copy", {{"sources", {at("a")}}, {"dest", at("a/b")}}), err("cannot copy a folder into itself"));
    EXPECT_EQ(call("fm_move", {{"sources", {at("x.txt"), "/"}}, {"dest", at("a/b")}}), err("bad source"));
    EXPECT_TRUE(fs::exists(dir_ / "a/b/x.txt"));
    EXPECT_EQ(call("fm_move", {{"sources", {at("a")}}, {"dest", at("a")}}), err("cannot move a folder into itself"));
}

TEST_F(FileCommandsInTheirBuild, TrashOfNothingAndOfWhatIsNotThere) {
    EXPECT_EQ(call("fm_trash", {{"paths", nlohmann::json::array()}}), ok(R"({"done":0})"));
    auto trashed = call("fm_trash", {{"paths", {at("missing/x")}}});
    EXPECT_FALSE(trashed.ok);
    EXPECT_TRUE(trashed.text.starts_with("Error during a `trash` operation: ")) << trashed.text;
}

TEST_F(FileCommandsInTheirBuild, SearchPropertiesAndPreview) {
    for (int i = 0; i < 501; ++i)
        test::write_file(dir_ / ("f" + std::to_string(i)), "hi");
    auto root = dir_.path().string();
    struct {
        nlohmann::json limit;
        std::size_t found;
    } const defaults[] = {{nullptr, 500}, {7, 7}};
    for (auto const& c : defaults) {
        nlohmann::json args = {{"root", root}, {"query", "F"}};
        if (!c.limit.is_null())
            args["limit"] = c.limit;
        auto found = call("fm_search", args);
        ASSERT_TRUE(found.ok) << found.text;
        auto json = nlohmann::json::parse(found.text);
        EXPECT_EQ(json["entries"].size(), c.found);
        EXPECT_EQ(json["complete"], false);
    }
    EXPECT_TRUE(call("fm_search", {{"root", root}, {"query", "f"}, {"limit", nullptr}}).ok);
    EXPECT_TRUE(call("fm_search", {{"root", root}, {"query", "f"}, {"limit", UINT64_MAX}}).ok);
    for (char const* bad : {"-1", "10.5", "10.0", "1e1", "\"10\"", "18446744073709551616"}) {
        auto refused = shell_.call("fm_search", R"({"root":)" + nlohmann::json(root).dump() + R"(,"query":"f","limit":)" +
                                                    bad + "}");
        EXPECT_FALSE(refused.ok);
        EXPECT_TRUE(refused.text.starts_with("invalid args `limit` for command `fm_search`: ")) << bad << ": " << refused.text;
    }

    auto props = call("fm_props", {{"path", root}});
    ASSERT_TRUE(props.ok) << props.text;
    EXPECT_EQ(nlohmann::json::parse(props.text)["contains"].dump(), R"({"bytes":1002,"dirs":0,"files":501})");
    EXPECT_EQ(call("fm_props", {{"path", at("missing")}}), err("not found"));
    EXPECT_EQ(call("fm_preview", {{"path", at("f0")}}), ok(R"({"kind":"text","text":"hi","truncated":false})"));
}

TEST_F(FileCommandsInTheirBuild, OpenAnswersNullAtOnce) {
    FakeOpener opener;
    EXPECT_EQ(call("fm_open", {{"path", at("not-there")}}), ok_null());
    // Not waited for by the command; the test waits so it leaves no opener running.
    EXPECT_TRUE(opener.wait_for_runs(1));
}

}  // namespace
}  // namespace zelvo::shell
