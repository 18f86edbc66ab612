#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "src/dorvan/private_folder.h"
#include "src/dorvan/test_shell.h"

namespace zelvo::dorvan {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using webview::Outcome;

constexpr char kNoDownload[] = "no download in progress";
constexpr char kRemove[] = "remove the file";  // a step that deletes the download behind the shell's back
constexpr char kReplace[] = "replace the file";  // a step that puts another file "wxyz" in its place

struct Step {
    std::string command;
    std::string args;
    Outcome want;  // "<path>" stands for the download file's path as JSON
};

struct SequenceCase {
    char const* name;
    char const* file;  // the cleaned name the steps work on
    std::vector<Step> steps;
    std::optional<std::string> left;  // the file's content afterwards; none: no file
};

std::string chunk_args(std::string_view bytes) { return nlohmann::json{{"data", base64(bytes)}}.dump(); }

TEST(StoreDownload, CommandSequences) {
    std::string const path = "<path>";
    SequenceCase const cases[] = {
        {"no begin", "x.exe",
         {{"zelvo_dorvan_chunk", chunk_args("abc"), err(kNoDownload)},
          {"zelvo_dorvan_install", "{}", err(kNoDownload)},
          {"zelvo_dorvan_cancel", "{}", ok("null")}},
         std::nullopt},
        {"999 of 1000", "app.AppImage",
         {{"zelvo_dorvan_begin", R"({"filename":"app.AppImage","total":1000})", ok(path)},
          {"zelvo_dorvan_chunk", chunk_args(std::string(999, 'a')), ok("999")},
          {"zelvo_dorvan_install", R"({"kind":"appimage"})", err("incomplete download")},
          {"zelvo_dorvan_install", "{}", err(kNoDownload)}},
         std::nullopt},
        {"empty file", "x.deb",
         {{"zelvo_dorvan_begin", R"({"filename":"x.deb"})", ok(path)},
          {"zelvo_dorvan_install", R"({"kind":null})", err("incomplete download")}},
         std::nullopt},
        {"more than announced", "x.deb",
         {{"zelvo_dorvan_begin", R"({"filename":"x.deb","total":2})", ok(path)},
          {"zelvo_dorvan_chunk", chunk_args("abc"), ok("3")},
          {"zelvo_dorvan_install", "{}", err("incomplete download")}},
         std::nullopt},
        {"file deleted between chunks", "x.deb",
         {{"zelvo_dorvan_begin", R"({"filename":"x.deb"})", ok(path)},
          {"zelvo_dorvan_chunk", chunk_args("abc"), ok("3")},
          {kRemove, "", {}},
          {"zelvo_dorvan_chunk", chunk_args("def"), err("No such file or directory (os error 2)")},
          {"zelvo_dorvan_chunk", chunk_args("def"), err("No such file or directory (os error 2)")},
          {"zelvo_dorvan_cancel", "{}", ok("null")},
          {"zelvo_dorvan_chunk", chunk_args("def"), err(kNoDownload)}},
         std::nullopt},
        {"file replaced between chunks", "x.deb",
         {{"zelvo_dorvan_begin", R"({"filename":"x.deb"})", ok(path)},
          {"zelvo_dorvan_chunk", chunk_args("abc"), ok("3")},
          {kReplace, "", {}},
          {"zelvo_dorvan_chunk", chunk_args("def"), err("download file was changed")},
          {"zelvo_dorvan_install", "{}", err("incomplete download")}},
         std::nullopt},
        {"path part and odd characters dropped", "Setup2.EXE",
         {{"zelvo_dorvan_begin", R"({"filename":"downloads/Setup 2.EXE","total":null})", ok(path)},
          {"zelvo_dorvan_chunk", R"({"data":"TW-u"})", err("bad base64")},
          {"zelvo_dorvan_chunk", R"({"data":"TW\r\nFu"})", ok("3")},
          {"zelvo_dorvan_chunk", R"({"data":"TQ==garbage!"})", ok("4")}},
         "ManM"},
        {"same name again starts over", "a.deb",
         {{"zelvo_dorvan_begin", R"({"filename":"a.deb","total":3})", ok(path)},
          {"zelvo_dorvan_chunk", chunk_args("abc"), ok("3")},
          {"zelvo_dorvan_begin", R"({"filename":"a.deb"})", ok(path)},
          {"zelvo_dorvan_chunk", chunk_args("z"), ok("1")}},
         "z"},
        // On Linux a Windows program cannot be started; the file stays, the slot forgets it.
        {"windows program", "a.exe",
         {{"zelvo_dorvan_begin", R"({"filename":"a.exe"})", ok(path)},
          {"zelvo_dorvan_chunk", chunk_args("MZ"), ok("2")},
          {"zelvo_dorvan_install", "{}", err("Permission denied (os error 13)")},
          {"zelvo_dorvan_install", "{}", err(kNoDownload)}},
         "MZ"},
        {"refused names create nothing", "a.exe",
         {{"zelvo_dorvan_begin", R"({"filename":"setup.zip"})", err("unsupported installer kind")},
          {"zelvo_dorvan_begin", R"({"filename":"a.exe/"})", err("bad installer name")},
          {"zelvo_dorvan_begin", R"({"total":3})",
           err("invalid args `filename` for command `zelvo_dorvan_begin`: command zelvo_dorvan_begin missing "
               "required key filename")},
          {"zelvo_dorvan_chunk", chunk_args("abc"), err(kNoDownload)}},
         std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        StoreShell shell;
        fs::path file = shell.folder() / c.file;
        for (auto const& step : c.steps) {
            SCOPED_TRACE(step.command + " " + step.args.substr(0, 60));
            if (step.command == kRemove) {
                ASSERT_TRUE(fs::remove(file));
                continue;
            }
            if (step.command == kReplace) {
                ASSERT_TRUE(fs::remove(file));
                test::write_file(file, "wxyz");
                continue;
            }
            Outcome want = step.want;
            if (want.text == path) {
                want.text = nlohmann::json(file.string()).dump();
            }
            EXPECT_EQ(shell.call(step.command, step.args), want);
        }
        EXPECT_EQ(fs::exists(file), c.left.has_value());
        if (c.left && fs::exists(file)) {
            EXPECT_EQ(test::read_file(file), *c.left);
        }
    }
}

TEST(StoreDownload, AnotherNameLeavesTheFirstFileAndAPrivateFolder) {
    StoreShell shell;
    EXPECT_TRUE(shell.call("zelvo_dorvan_begin", R"({"filename":"one.deb"})").ok);
    EXPECT_TRUE(shell.call("zelvo_dorvan_begin", R"({"filename":"two.deb"})").ok);
    EXPECT_EQ(shell.call("zelvo_dorvan_chunk", chunk_args("x")), ok("1"));
    EXPECT_EQ(shell.call("zelvo_dorvan_cancel"), ok("null"));
    EXPECT_TRUE(fs::exists(shell.folder() / "one.deb"));
    EXPECT_FALSE(fs::exists(shell.folder() / "two.deb"));
    struct stat st {};
    ASSERT_EQ(stat(shell.folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(StoreDownload, NeverWritesThroughALinkAtTheName) {
    StoreShell shell;
    test::TempDir elsewhere;
    fs::path victim = elsewhere / "victim";
    test::write_file(victim, "keep");
    fs::create_directories(shell.folder());
    fs::create_symlink(victim, shell.folder() / "a.deb");
    ASSERT_TRUE(shell.call("zelvo_dorvan_begin", R"({"filename":"a.deb"})").ok);
    EXPECT_EQ(shell.call("zelvo_dorvan_chunk", chunk_args("evil")), ok("4"));
    EXPECT_EQ(test::read_file(victim), "keep");
    EXPECT_FALSE(fs::is_symlink(shell.folder() / "a.deb"));
}

TEST(StoreDownload, PoisonedSlotAnswersStatePoisoned) {
    StoreShell shell;
    ASSERT_TRUE(shell.call("zelvo_dorvan_begin", R"({"filename":"a.deb"})").ok);
    (void)shell.slot()->with([](StoreDownload&) { throw std::runtime_error("holder failed"); });
    for (auto command : {"zelvo_dorvan_begin", "zelvo_dorvan_chunk", "zelvo_dorvan_cancel", "zelvo_dorvan_install"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(shell.call(command, R"({"filename":"b.deb","data":"QQ"})"), err("state poisoned"));
    }
    EXPECT_EQ(shell.call("zelvo_dorvan_chunk", R"({"data":"!"})"), err("bad base64"));
}

TEST(PrivateFolder, BaseAndOwnership) {
    EXPECT_EQ(private_base_for("/run/user/1000", "/tmp", "1000"), fs::path("/run/user/1000"));
    EXPECT_EQ(private_base_for(std::nullopt, "/tmp", "1000"), fs::path("/tmp/zelvo-1000"));
    EXPECT_EQ(private_base_for("", "/tmp", "7"), fs::path("/tmp/zelvo-7"));
    EXPECT_EQ(private_base_for("relative", "/tmp", "7"), fs::path("/tmp/zelvo-7"));

    test::TempDir dir;
    fs::create_directory(dir / "open");
    fs::permissions(dir / "open", fs::perms::all);
    EXPECT_TRUE(ensure_private_folder(dir / "open"));
    EXPECT_EQ(fs::status(dir / "open").permissions(), fs::perms::owner_all);
    fs::create_directory_symlink(dir / "open", dir / "link");
    EXPECT_FALSE(ensure_private_folder(dir / "link"));
    test::write_file(dir / "file", "");
    EXPECT_FALSE(ensure_private_folder(dir / "file"));
}

}  // namespace
}  // namespace zelvo::dorvan
