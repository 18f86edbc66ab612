/*
 * Pins the record's written bytes, the range of texts the reader accepts, and what is left on disk
 * when a write fails. One golden record and its golden file serve most tests: the text is compared
 * byte for byte, parsed back, and used as the earlier record that a failed write must preserve.
 * The failure tests provoke real file system errors by placing folders or links where the writer
 * needs a file. One of them needs the Linux device "/dev/full".
 */
#include "game-client/src/install_record.h"

#include <gtest/gtest.h>

#include "tests/kit/kit.h"

namespace zelvo::game {
namespace {

using test::read_file;
using TempFolder = test::TempDir;
using test::write_file;

Record golden_record() {
    Record r;
    r.version = "1.2.0";
    r.executable = "bin/Game.exe";
    r.packs = {"base", "hd"};
    // Insertion order differs from written order: by byte value "Zed.txt" ('Z', 0x5a) comes before
    // "bin/Game.exe" ('b', 0x62).
    r.files["bin/Game.exe"] = {10, std::string(64, 'b')};
    r.files["Zed.txt"] = {3, std::string(64, 'a')};
    // The path mixes a quote, a backslash, a two-byte UTF-8 letter, a control byte without a short
    // escape, and a tab. The size is the largest 64-bit value, which would lose digits if it
    // passed through a double.
    r.files["data/q\"\\\xc3\xa9\x01\t.pak"] = {18446744073709551615ull, std::string(64, '0')};
    r.installed_at = 1767139200;
    return r;
}

// The file must end at the closing brace, since record_json writes no final newline.
std::string golden_text() { return read_file(std::filesystem::path(GAME_TESTDATA) / "installed.golden.json"); }

TEST(RecordJson, MatchesTheGoldenBytes) {
    // An empty golden file would also weaken the tests that reuse this text, so it is ruled out
    // first.
    ASSERT_FALSE(golden_text().empty());
    EXPECT_EQ(record_json(golden_record()), golden_text());

    Record empty;
    // What is left at its default shows the empty forms: null, [] and {} each stay on one line.
    empty.version = "1";
    EXPECT_EQ(record_json(empty),
              "{\n  \"schema\": 1,\n  \"product\": \"zelvo-battle\",\n  \"version\": \"1\",\n  \"executable\": null,\n"
              "  \"packs\": [],\n  \"files\": {},\n  \"installed_at\": 0\n}");
}

TEST(ParseRecord, AcceptsOnlyWholeWellTypedRecords) {
    std::string const sha(64, 'a');
    std::string const files = R"({"a": {"size": 1, "sha256": ")" + sha + R"("}})";
    // The head goes in front of the other keys and supplies the schema, so an empty head yields
    // the "missing schema" row.
    auto doc = [&](std::string const& head, std::string const& tail = "") {
        return "{" + head + R"("product": "zelvo-battle", "version": "1", "packs": ["base"], "files": )" + files +
               R"(, "installed_at": 5)" + tail + "}";
    };
    // Unknown keys are ignored, but a repeated field of the record is refused. The array form
    // needs exactly seven items, hence the refused rows of six and eight. White space may follow
    // the value, while a second value or a stray character may not.
    struct Case {
        char const* name;
        std::string text;
        bool read;
    } const cases[] = {
        {"golden", golden_text(), true},
        {"no executable", doc(R"("schema": 1, )"), true},
        {"executable null", doc(R"("schema": 1, "executable": null, )"), true},
        {"extra key", doc(R"("schema": 1, "written_by": {"newer": [1, 2]}, )"), true},
        {"trailing white space", doc(R"("schema": 1, )") + " \r\n\t", true},
        {"array form", R"([1, "zelvo-battle", "1", null, [], {"a": [1, ")" + sha + R"("]}, 5])", true},
        {"schema 2", doc(R"("schema": 2, )"), false},
        {"other product", R"({"schema": 1, "product": "Zelvo-Battle", "version": "1", "packs": [], "files": {}, "installed_at": 0})", false},
        {"missing schema", doc(""), false},
        {"duplicate key", doc(R"("schema": 1, "schema": 1, )"), false},
        {"second value", doc(R"("schema": 1, )") + " {}", false},
        {"stray characters", doc(R"("schema": 1, )") + "x", false},
        {"negative time", R"({"schema": 1, "product": "zelvo-battle", "version": "1", "packs": [], "files": {}, "installed_at": -1})", false},
        {"fractional time", R"({"schema": 1, "product": "zelvo-battle", "version": "1", "packs": [], "files": {}, "installed_at": 1.5})", false},
        {"file without sha256", R"({"schema": 1, "product": "zelvo-battle", "version": "1", "packs": [], "files": {"a": {"size": 1}}, "installed_at": 0})", false},
        {"array of six", R"([1, "zelvo-battle", "1", null, [], {}])", false},
        {"array of eight", R"([1, "zelvo-battle", "1", null, [], {}, 0, 0])", false},
        {"not JSON", "installed", false},
        {"empty", "", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_record(c.text).has_value(), c.read);
    }
    // The table checks only whether a text is accepted. This compares the values, so the escapes
    // and the largest size must survive the way back.
    EXPECT_EQ(parse_record(golden_text()), golden_record());
}

TEST(ParseRecord, RepeatedPathKeepsTheLastValue) {
    std::string const a(64, 'a'), b(64, 'b');
    // Unlike a repeated field, a repeated path is accepted. The second value uses the array form,
    // so the two forms may mix within one map.
    auto r = parse_record(R"({"schema": 1, "product": "zelvo-battle", "version": "1", "packs": [], "files": {"x": {"size": 1, "sha256": ")" +
                          a + R"("}, "x": [2, ")" + b + R"("]}, "installed_at": 0})");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->files.at("x"), (RecFile{2, b}));
    EXPECT_FALSE(r->executable.has_value());
}

TEST(WriteRecord, ReplacesTheRecordWhole) {
    TempFolder dir;
    // A folder without a record is the normal first state and reads as nothing.
    EXPECT_FALSE(read_record(dir.path()).has_value());

    ASSERT_TRUE(write_record(dir.path(), golden_record()).has_value());
    EXPECT_EQ(read_file(dir.path() / "installed.json"), golden_text());
    // The rename uses up the temporary, so none remains after success.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "installed.json.tmp"));
    EXPECT_EQ(read_record(dir.path()), golden_record());

    // A stale temporary from an interrupted write is never read and is overwritten.
    write_file(dir.path() / "installed.json.tmp", "{\"schema\": 1, \"prod");
    EXPECT_EQ(read_record(dir.path()), golden_record());
    Record next = golden_record();
    next.version = "1.3.0";
    ASSERT_TRUE(write_record(dir.path(), next).has_value());
    EXPECT_EQ(read_record(dir.path()), next);
}

TEST(WriteRecord, FailureBeforeTheRenameKeepsThePreviousRecord) {
    Record next = golden_record();
    next.version = "2.0.0";
    // Each row makes the temporary unwritable in its own way: a folder already holds its name, or
    // it links to a device whose writes fail for lack of space. The second must be reported as
    // "disk-full" rather than the general "io".
    struct Case {
        char const* name;
        void (*break_folder)(std::filesystem::path const&);
        char const* code;
        char const* step;
    } const cases[] = {
        {"temporary cannot be created",
         [](std::filesystem::path const& d) { std::filesystem::create_directory(d / "installed.json.tmp"); }, "io",
         "write record: "},
        {"device full while writing",
         [](std::filesystem::path const& d) { std::filesystem::create_symlink("/dev/full", d / "installed.json.tmp"); },
         "disk-full", "write record: "},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        // The good record has to be written before the folder is broken, because the break stops
        // later writes too.
        ASSERT_TRUE(write_record(dir.path(), golden_record()).has_value());
        c.break_folder(dir.path());
        auto r = write_record(dir.path(), next);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().code, c.code);
        EXPECT_TRUE(r.error().message.starts_with(c.step)) << r.error().message;
        // The bytes are still those of version 1.2.0, so the failed write of 2.0.0 did not reach
        // the final name.
        EXPECT_EQ(read_file(dir.path() / "installed.json"), golden_text());
    }
}

TEST(WriteRecord, FailedRenameLeavesTheNewContentInTheTemporary) {
    TempFolder dir;
    // A folder with an entry inside takes the record's name, so the temporary can be written but a
    // file cannot be renamed over it.
    std::filesystem::create_directories(dir.path() / "installed.json" / "x");
    auto r = write_record(dir.path(), golden_record());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, "io");
    EXPECT_TRUE(r.error().message.starts_with("place record: ")) << r.error().message;
    // The temporary is not removed on this path and holds the complete new text.
    EXPECT_EQ(read_file(dir.path() / "installed.json.tmp"), golden_text());
}

}  // namespace
}  // namespace zelvo::game
