/*
 * Exercises the Windows side of the game client against the real system: environment variables,
 * files in temporary folders and a child process. The Persian names and the UNC paths check that
 * text stays whole from the wide Windows calls to the library's own strings and back. Functions
 * that return a std::error_code are checked with ASSERT_FALSE, since an error code converts to
 * true when it holds an error.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/utf8_path.h"
#include "game-client/src/game_dir.h"
#include "game-client/src/game_error.h"
#include "game-client/src/game_process.h"
#include "game-client/src/platform.h"
#include "game-client/src/staged_file.h"
#include "tests/kit/kit.h"
#include "tests/kit/windows/kit.h"

namespace zelvo::game {
namespace {

using test::WideEnvVar;

TEST(GameDir, PersianUserFolderComesThroughWhole) {
    // Read through the ANSI code page this came out as "C:\Users\????\...".
    WideEnvVar override_off(L"ZELVO_GAME_DIR", std::nullopt);
    // With the override unset, the game folder is this value plus "\Zelvo\Battle".
    WideEnvVar local(L"LOCALAPPDATA", L"C:\\Users\\\u0645\u0647\u0633\u0627\\AppData\\Local");
    auto dir = game_dir();
    ASSERT_TRUE(dir) << dir.error().message;
    EXPECT_EQ(dir->wstring(), L"C:\\Users\\\u0645\u0647\u0633\u0627\\AppData\\Local\\Zelvo\\Battle");

    // An empty LOCALAPPDATA counts as missing, so game_dir answers with an error and not with a
    // folder relative to the current one.
    WideEnvVar empty(L"LOCALAPPDATA", L"");
    auto none = game_dir();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().code, "no-folder");
}

TEST(GameDir, OverrideOnAUncShareOrADriveIsTakenRelativeIsNot) {
    // The last two cases are not absolute: "Games\Zelvo" has no drive, and "\\server" names a
    // server without a share. For both, game_dir falls back to the folder under LOCALAPPDATA.
    struct { wchar_t const* override_value; std::wstring want; } const kCases[] = {
        {L"\\\\server\\share\\Zelvo Games", L"\\\\server\\share\\Zelvo Games"},
        {L"\\\\fileserver\\\u0628\u0627\u0632\u06cc\\zelvo", L"\\\\fileserver\\\u0628\u0627\u0632\u06cc\\zelvo"},
        {L"D:\\Games\\Zelvo", L"D:\\Games\\Zelvo"},
        {L"Games\\Zelvo", L"C:\\Local\\Zelvo\\Battle"},
        {L"\\\\server", L"C:\\Local\\Zelvo\\Battle"},
    };
    WideEnvVar local(L"LOCALAPPDATA", L"C:\\Local");
    for (auto const& c : kCases) {
        // PrintToString turns the wide text into something the narrow trace message can show.
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.override_value)));
        WideEnvVar override_dir(L"ZELVO_GAME_DIR", c.override_value);
        auto dir = game_dir();
        ASSERT_TRUE(dir) << dir.error().message;
        EXPECT_EQ(dir->wstring(), c.want);
        // The folders below the root keep the share.
        EXPECT_EQ(client_folder(*dir).wstring(), c.want + L"\\client");
    }
}

TEST(StorageFull, OnlyTheDiskFullCodesOfWindows) {
    // Number and category both matter: 28 in the system category is about paper, while the
    // runtime's ENOSPC arrives in the generic category and does mean a full disk.
    struct { char const* name; std::error_code error; bool want; } const kCases[] = {
        {"ERROR_DISK_FULL", {ERROR_DISK_FULL, std::system_category()}, true},
        {"ERROR_HANDLE_DISK_FULL", {ERROR_HANDLE_DISK_FULL, std::system_category()}, true},
        {"ERROR_OUT_OF_PAPER is 28, as ENOSPC is", {ERROR_OUT_OF_PAPER, std::system_category()}, false},
        {"ERROR_ACCESS_DENIED", {ERROR_ACCESS_DENIED, std::system_category()}, false},
        {"the C runtime's ENOSPC", std::make_error_code(std::errc::no_space_on_device), true},
        {"the C runtime's EACCES", std::make_error_code(std::errc::permission_denied), false},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::is_storage_full(c.error), c.want);
        // The installer's error code has to follow the same verdict, so a full disk is told apart
        // from other write failures.
        EXPECT_EQ(io_install_error("write", c.error).code, c.want ? "disk-full" : "io");
    }
}

TEST(WriteDurably, WritesUnderANonLatinNameAndReplaces) {
    test::TempDir dir;
    auto const path = dir.path() / L"\u0645\u0647\u0633\u0627.json";
    ASSERT_FALSE(platform::write_durably(path, "first, longer"));
    // The second text is shorter than the first, so bytes left over from "first, longer" would
    // show if the file were overwritten without being emptied.
    ASSERT_FALSE(platform::write_durably(path, "second"));
    EXPECT_EQ(test::read_file(path), "second");
    // The parent folder does not exist and is not created, so an error is expected here.
    EXPECT_TRUE(platform::write_durably(dir.path() / L"missing" / L"x", "x"));
}

TEST(StagedFile, WritesSeeksTruncatesAndCopies) {
    test::TempDir dir;
    StagedFile part;
    ASSERT_FALSE(part.open(dir.path() / L"a.part", StagedFile::Mode::Replace));
    std::string const text = "0123456789";
    ASSERT_FALSE(part.write_all(text));
    // Cuts "0123456789" to "0123"; writing "xy" at position 4 then gives "0123xy".
    ASSERT_FALSE(part.truncate(4));
    ASSERT_FALSE(part.seek(4));
    ASSERT_FALSE(part.write_all(std::string_view("xy")));
    ASSERT_FALSE(part.sync());
    // Closed before the read below, which opens the file by itself; the handle also has to be gone
    // before the folder is removed.
    ASSERT_FALSE(part.close());
    EXPECT_EQ(test::read_file(dir.path() / L"a.part"), "0123xy");

    StagedFile source, target;
    ASSERT_FALSE(source.open(dir.path() / L"a.part", StagedFile::Mode::Read));
    ASSERT_FALSE(target.open(dir.path() / L"b", StagedFile::Mode::Write));
    std::size_t n = 0;
    // Asks for more than the file holds: the 6 bytes there are copied and n says so.
    ASSERT_FALSE(target.copy_from(source, 100, n));
    EXPECT_EQ(n, 6u);
    // At the end of the source n is 0 without an error, which is how a copying loop knows to stop.
    ASSERT_FALSE(target.copy_from(source, 100, n));
    EXPECT_EQ(n, 0u);
    ASSERT_FALSE(target.close());
    EXPECT_EQ(test::read_file(dir.path() / L"b"), "0123xy");

    StagedFile missing;
    auto error = missing.open(dir.path() / L"none" / L"x", StagedFile::Mode::Read);
    // ERROR_PATH_NOT_FOUND and not ERROR_FILE_NOT_FOUND, because the folder "none" is missing as
    // well as the file.
    EXPECT_EQ(error, std::error_code(ERROR_PATH_NOT_FOUND, std::system_category()));
}

TEST(GameProcess, StartsWithItsArgumentsFolderAndEnvironment) {
    test::TempDir dir;
    auto const folder = dir.path() / L"\u0628\u0627\u0632\u06cc";
    std::filesystem::create_directories(folder);
    auto const record = dir.path() / L"record.txt";
    platform::GameStart start;
    start.program = test::win_child();
    // The child records its working folder, the value of the variable named third, and then each
    // remaining argument on its own line. The arguments hold a space, a quote, Persian letters and
    // nothing at all, the cases where command-line quoting goes wrong.
    start.args = {"record", path_utf8(record), "ZELVO_SSO_TICKET", "-map=a b", "quote\"d", "\u0641\u0627", ""};
    start.working_dir = folder;
    start.environment = platform::current_environment();
    start.environment.push_back("ZELVO_SSO_TICKET=t-123");
    auto game = platform::start_game_process(start);
    ASSERT_TRUE(game) << game.error().message;
    EXPECT_NE((*game)->pid(), 0u);
    (*game)->wait();
    // The record is complete only after wait() has returned. The blank line at the end is the
    // empty last argument, which would vanish if it were not quoted.
    EXPECT_EQ(test::read_file(record),
              path_utf8(folder) + "\nt-123\n-map=a b\nquote\"d\n\u0641\u0627\n\n");
}

TEST(GameProcess, AMissingProgramAnswersTheSystemText) {
    platform::GameStart start;
    start.program = test::win_child().parent_path() / L"no-such-game.exe";
    // The working folder exists, so the missing program is the only reason to fail.
    start.working_dir = start.program.parent_path();
    auto game = platform::start_game_process(start);
    ASSERT_FALSE(game);
    // Error 2 is ERROR_FILE_NOT_FOUND; the number is looked for because the system's wording
    // depends on its language.
    EXPECT_NE(game.error().message.find("os error 2"), std::string::npos) << game.error().message;
}

}  // namespace
}  // namespace zelvo::game
