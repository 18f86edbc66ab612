/*
 * Launches real processes through launch_game, with a test child standing in for both the
 * pre-launch program and the game. Each child appends a line to a log named by an environment
 * variable, and the tests read back from it who started, in what order and with which ticket.
 * InstalledGame lays out the folder and supplies the LaunchContext that points to it.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "base/utf8_path.h"
#include "game-client/src/game_state.h"
#include "game-client/src/launch.h"
#include "tests/kit/kit.h"
#include "tests/kit/windows/kit.h"

namespace zelvo::game {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr char kTicket[] = "ticket-0123456789abcdef";

// An installed game under a Persian user folder: the test child copied in
// as the game and as the pre-launch program, both logging their starts.
struct InstalledGame {
    // Declared first, since root and log are built from it; it is also destroyed last.
    test::TempDir dir;
    fs::path root = dir.path() / L"\u0645\u0647\u0633\u0627" / L"Zelvo" / L"Battle";
    fs::path log = dir.path() / L"starts.log";

    InstalledGame() {
        fs::create_directories(root / L"client" / L"bin");
        fs::copy_file(test::win_child(), root / L"client" / L"bin" / L"Game.exe");
        fs::copy_file(test::win_child(), root / L"prelaunch");
        // The size and digest are made up and do not describe the copied program, yet the launch
        // is expected to succeed. The 64 characters are the length of a SHA-256 digest in hex.
        test::write_file(root / L"installed.json", R"({"schema":1,"product":"zelvo-battle","version":"1.2.0",)"
                                                    R"("executable":"bin/Game.exe","packs":["base"],)"
                                                    R"("files":{"bin/Game.exe":{"size":10,"sha256":")" +
                                                        std::string(64, 'b') + R"("}},"installed_at":1})");
    }

    LaunchContext context() {
        LaunchContext c;
        std::map<std::string, std::string> env = {{"ZELVO_GAME_DIR", path_utf8(root)}};
        // The map is captured by value because the lookup outlives this function.
        c.env = [env](char const* name) -> std::optional<std::string> {
            auto it = env.find(name);
            return it == env.end() ? std::nullopt : std::optional(it->second);
        };
        // The slot is shared, so a test that keeps the context can watch the game's status after
        // launch_game has returned.
        c.slot = std::make_shared<RunningGameSlot>();
        c.prelaunch_limit = 20s;
        return c;
    }

    // The logged starts, once `count` are there.
    std::vector<std::string> starts(std::size_t count) {
        // The children write on their own time, so the log is polled: 200 tries 50 ms apart, about
        // 10 seconds. After that the result is empty, and the caller's check of the count fails.
        for (int i = 0; i < 200; ++i) {
            std::error_code ec;
            if (fs::exists(log, ec)) {
                std::vector<std::string> lines;
                std::string text = test::read_file(log);
                // Only text up to a newline counts as a line, so a start still being written is
                // not returned half-finished.
                for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
                    lines.push_back(text.substr(at, end - at));
                if (lines.size() >= count)
                    return lines;
            }
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }
};

TEST(WindowsLaunch, PrelaunchThenTheGameWithItsTicketFromAPersianUserFolder) {
    InstalledGame game;
    // Set in this process, so that the children inherit it.
    test::WideEnvVar log(L"ZELVO_CHILD_LOG", game.log.wstring());
    // A ticket left over in the shell: the pre-launch program should see it, the game should not.
    test::WideEnvVar stale(L"ZELVO_SSO_TICKET", L"the-shell's-own");
    auto context = game.context();
    LaunchChoices choices;
    choices.preset = "high";
    choices.ticket = kTicket;
    auto pid = launch_game(choices, context);
    // Asserted before the dereference below; a failed launch prints its error instead.
    ASSERT_TRUE(pid) << pid.error().code << ": " << pid.error().message;
    EXPECT_NE(*pid, 0u);

    auto starts = game.starts(2);
    ASSERT_EQ(starts.size(), 2u);
    // The pre-launch program, extension-less, with the shell's environment.
    EXPECT_EQ(starts[0], "prelaunch|the-shell's-own");
    // The game: its own file name, the map first, and the page's ticket in
    // place of the shell's.
    EXPECT_TRUE(starts[1].starts_with("Game.exe|" + map_address(choices) + "|")) << starts[1];
    EXPECT_TRUE(starts[1].ends_with(std::string("|") + kTicket)) << starts[1];

    // The watcher empties the slot once the game has ended.
    for (int i = 0; i < 200 && context.slot->status().running; ++i)
        std::this_thread::sleep_for(50ms);
    // Checked after a wait of at most about 10 seconds, so a slot that never empties fails the
    // test instead of hanging it.
    EXPECT_FALSE(context.slot->status().running);
}

TEST(WindowsLaunch, AMissingExecutableIsNotInstalled) {
    InstalledGame game;
    // installed.json still names the program, so the refusal comes from the file being gone and
    // not from a missing installation record.
    fs::remove(game.root / L"client" / L"bin" / L"Game.exe");
    LaunchChoices choices;
    choices.preset = "high";
    auto pid = launch_game(choices, game.context());
    ASSERT_FALSE(pid);
    EXPECT_EQ(pid.error().code, "not-installed");
    EXPECT_EQ(pid.error().message, "bin/Game.exe is missing");
}

TEST(WindowsLaunch, DefaultContextReadsTheWideEnvironment) {
    // The Persian letters would be lost in an ANSI read on a code page that lacks them, so this
    // passes only if the variable is read as wide text.
    test::WideEnvVar dir(L"ZELVO_GAME_DIR", L"C:\\Users\\\u0645\u0647\u0633\u0627\\Games");
    EXPECT_EQ(default_launch_context().env("ZELVO_GAME_DIR"), "C:\\Users\\\u0645\u0647\u0633\u0627\\Games");
}

}  // namespace
}  // namespace zelvo::game
