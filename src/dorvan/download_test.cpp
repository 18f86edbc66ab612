#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "src/dorvan/test_shell.h"

namespace zelvo::dorvan {
namespace {

namespace fs = std::filesystem;
using namespace testing;

TEST(StoreDownload, CommandSequences) {
    std::string const path = kPath;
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
        {"refused names create nothing", "a.exe",
         {{"zelvo_dorvan_begin", R"({"filename":"setup.zip"})", err("unsupported installer kind")},
          {"zelvo_dorvan_begin", R"({"filename":"a.exe/"})", err("bad installer name")},
          {"zelvo_dorvan_begin", R"({"total":3})",
           err("invalid args `filename` for command `zelvo_dorvan_begin`: command zelvo_dorvan_begin missing "
               "required key filename")},
          {"zelvo_dorvan_chunk", chunk_args("abc"), err(kNoDownload)}},
         std::nullopt},
    };
    check_sequences(cases);
}

TEST(StoreDownload, AnotherNameLeavesTheFirstFile) {
    StoreShell shell;
    EXPECT_TRUE(shell.call("zelvo_dorvan_begin", R"({"filename":"one.deb"})").ok);
    EXPECT_TRUE(shell.call("zelvo_dorvan_begin", R"({"filename":"two.deb"})").ok);
    EXPECT_EQ(shell.call("zelvo_dorvan_chunk", chunk_args("x")), ok("1"));
    EXPECT_EQ(shell.call("zelvo_dorvan_cancel"), ok("null"));
    EXPECT_TRUE(fs::exists(shell.folder() / "one.deb"));
    EXPECT_FALSE(fs::exists(shell.folder() / "two.deb"));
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

}  // namespace
}  // namespace zelvo::dorvan
