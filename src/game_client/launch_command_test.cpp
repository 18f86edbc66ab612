#include "src/game_client/launch_command.h"

#include "src/game_client/game_commands.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "game-client/src/game_state.h"
#include "game-client/src/install_record.h"
#include "src/shell/dispatcher.h"
#include "src/shell/family.h"
#include "src/shell/gate.h"
#include "src/shell/test_shell.h"
#include "tests/kit/kit.h"

namespace zelvo::shell {
namespace {

using webview::Outcome;

using testing::kPanelPage;

struct Shell {
    testing::TestShell shell{[](webview::App& app) { app.manage<game_client::GameStateSlot>(); }};
    webview::headless::HeadlessApp& host = shell.host;

    Outcome launch(std::string args, std::string address = kPanelPage) {
        return call("zelvo_game_launch", std::move(args), std::move(address));
    }
    Outcome call(std::string command, std::string args = "{}", std::string address = kPanelPage) {
        return shell.call(std::move(command), std::move(args), "main", std::move(address));
    }
    // The status command's view of the running game.
    std::pair<bool, std::uint32_t> status() {
        auto out = call("zelvo_game_status");
        EXPECT_TRUE(out.ok) << out.text;
        auto v = nlohmann::json::parse(out.text, nullptr, false);
        return {v.value("game_running", false), v.value("game_pid", 1u)};
    }
};

Outcome game_error(std::string const& code, std::string const& message) {
    return {false, R"({"code":")" + code + R"(","message":")" + message + R"("})"};
}

std::string invalid(std::string const& key, std::string const& reason) {
    return "invalid args `" + key + "` for command `zelvo_game_launch`: " + reason;
}

// An installed fake game that records what it was given, and a prelaunch
// program that leaves a mark the game looks for.
struct InstalledGame {
    test::TempDir root;
    test::TempDir out;

    InstalledGame() {
        game::Record record;
        record.version = "1.0.0";
        record.executable = "bin/zelvo-battle";
        record.packs = {"base"};
        record.files["bin/zelvo-battle"] = {1, std::string(64, 'a')};
        EXPECT_TRUE(game::write_record(root.path(), record));
        std::string const o = "out=\"" + out.path().string() + "\"\n";
        program(root / "client/bin/zelvo-battle",
                o + "pwd > \"$out/cwd\"\nprintf '%s' \"${ZELVO_SSO_TICKET-<unset>}\" > \"$out/ticket\"\n"
                    "if [ -e \"$out/prelaunch-ran\" ]; then echo yes > \"$out/saw-prelaunch\"; fi\n"
                    "printf '%s\\n' \"$@\" > \"$out/args.tmp\" && mv \"$out/args.tmp\" \"$out/args\"\n"
                    "while [ -d \"$out\" ] && [ ! -e \"$out/release\" ]; do sleep 0.05; done\n");
        program(root / "prelaunch", o + "sleep 0.1\ntouch \"$out/prelaunch-ran\"\n");
        ::setenv("ZELVO_GAME_DIR", root.path().c_str(), 1);
    }
    ~InstalledGame() {
        release();
        ::unsetenv("ZELVO_GAME_DIR");
    }

    static void program(std::filesystem::path const& path, std::string const& body) {
        test::write_file(path, "#!/bin/sh\n" + body);
        EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
    }
    void release() { test::write_file(out / "release", ""); }
    bool started() const {
        for (int i = 0; i < 400 && !std::filesystem::exists(out / "args"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return std::filesystem::exists(out / "args");
    }
};

bool wait_until_stopped(Shell& shell) {
    for (int i = 0; i < 400 && shell.status().first; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return shell.status() == std::pair<bool, std::uint32_t>(false, 0);
}

TEST(GameLaunchCommand, RefusesBadArgumentsThenCallersBeforeAnyWork) {
    if (!panel_names("app/games"))
        GTEST_SKIP() << "game pages are the games build's";
    Shell shell;
    InstalledGame game;
    GATE_OPEN = false;
    struct Case {
        char const* name;
        std::string args;
        std::string address;
        Outcome want;
    } const cases[] = {
        {"no preset, gate closed", "{}", kPanelPage,
         {false, invalid("preset", "command zelvo_game_launch missing required key preset")}},
        {"ticket not text", R"({"preset":"high","ticket":5})", kPanelPage,
         {false, invalid("ticket", "invalid type: integer `5`, expected a string")}},
        {"sound not boolean", R"({"preset":"high","sound":"no"})", kPanelPage,
         {false, invalid("sound", "invalid type: string \"no\", expected a boolean")}},
        {"last key checked too", R"({"preset":"high","tank":[]})", kPanelPage,
         {false, invalid("tank", "invalid type: sequence, expected a string")}},
        {"gate closed", R"({"preset":"high"})", kPanelPage, game_error("sign-in", "game client: sign in first")},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shell.launch(c.args, c.address), c.want);
    }
    GATE_OPEN = true;
    EXPECT_EQ(shell.launch(R"({"preset":"high"})", "https://panel.zelvo.test/app/store"),
              game_error("not-allowed", "game client: this page may not call it"));
    // The window's address decides, not the calling frame's.
    EXPECT_EQ(shell.shell.call_from_frame("zelvo_game_launch", "main", "https://evil.example.test/app/games",
                                          testing::kPanelOrigin, R"({"preset":"high"})"),
              game_error("not-allowed", "game client: this page may not call it"));
    EXPECT_EQ(shell.launch(R"({"preset":"high","ticket":"tiny"})"),
              game_error("ticket-invalid", "the sign-in ticket has an unexpected shape"));
    EXPECT_FALSE(std::filesystem::exists(game.out / "prelaunch-ran"));
    EXPECT_FALSE(game::running_game().running);
    GATE_OPEN = false;
}

TEST(GameLaunchCommand, RunsTheInstalledGameOnceUntilItEnds) {
    if (!panel_names("app/games"))
        GTEST_SKIP() << "game pages are the games build's";
    Shell shell;
    InstalledGame game;
    GATE_OPEN = true;
    ::setenv("ZELVO_SSO_TICKET", "the-shell-own-ticket", 1);

    auto detect = shell.call("zelvo_game_detect");
    ASSERT_TRUE(detect.ok) << detect.text;
    EXPECT_EQ(nlohmann::json::parse(detect.text)["installed"], true);
    EXPECT_EQ(shell.status(), (std::pair<bool, std::uint32_t>(false, 0)));

    constexpr char kTicket[] = "tk_9f8e.7d6c+5b4a/3=~-";
    auto first = shell.launch(std::string(R"({"preset":"max","ticket":")") + kTicket +
                              R"(","mode":"range","kind":"arcade","vsync":true,"display":"full",)"
                              R"("res":"1920×1080","sound":null,"lang":"en"})");
    ASSERT_TRUE(first.ok) << first.text;
    auto answer = nlohmann::json::parse(first.text);
    ASSERT_TRUE(answer["pid"].is_number_unsigned());
    auto const pid = answer["pid"].get<std::uint32_t>();
    EXPECT_EQ(answer, (nlohmann::json{{"pid", pid}}));

    ASSERT_TRUE(game.started());
    std::string settings;
    for (auto g : {"ViewDistance", "AntiAliasing", "Shadow", "GlobalIllumination", "Reflection", "PostProcess",
                   "Texture", "Effects", "Foliage"})
        settings += "[ScalabilityGroups]:sg." + std::string(g) + "Quality=3,";
    settings += "[ScalabilityGroups]:sg.ResolutionQuality=100,[ScalabilityGroups]:sg.ShadingQuality=3";
    EXPECT_EQ(test::read_file(game.out / "args"),
              "/Game/Stream/Maps/L_StreamRange?game=/Script/ZelvoBattle.ZelvoStreamGameMode?mode=range?diff=normal"
              "?type=arcade?tank=karrar?gfx=high?vsync=1?lang=en\n-ZelvoPreset=max\n-ini:GameUserSettings:" +
                  settings + "\n-graphicsadapter=-1\n-fullscreen\n-ResX=1920\n-ResY=1080\n");
    EXPECT_EQ(test::read_file(game.out / "ticket"), kTicket);
    EXPECT_EQ(test::read_file(game.out / "cwd"), std::filesystem::canonical(game.root / "client").string() + "\n");
    EXPECT_EQ(test::read_file(game.out / "saw-prelaunch"), "yes\n") << "prelaunch did not run first";

    EXPECT_EQ(shell.status(), (std::pair<bool, std::uint32_t>(true, pid)));
    EXPECT_EQ(shell.launch(R"({"preset":"high"})"),
              game_error("busy", "the game is already running (pid " + std::to_string(pid) + ")"));

    game.release();
    ASSERT_TRUE(wait_until_stopped(shell));

    // Without a ticket the shell's own variable does not reach the game.
    std::filesystem::remove(game.out / "args");
    std::filesystem::remove(game.out / "release");
    auto second = shell.launch(R"({"preset":"low","ticket":null})");
    ASSERT_TRUE(second.ok) << second.text;
    ASSERT_TRUE(game.started());
    EXPECT_EQ(test::read_file(game.out / "ticket"), "<unset>");
    game.release();
    EXPECT_TRUE(wait_until_stopped(shell));

    ::unsetenv("ZELVO_SSO_TICKET");
    GATE_OPEN = false;
}

}  // namespace
}  // namespace zelvo::shell
