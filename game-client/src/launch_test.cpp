/*
 * Checks the path from launch choices to a running game: building the argument list, parsing
 * resolution, adapter and ticket, quoting a Windows command line, finding the program, running the
 * prelaunch step and starting the game. The early tests are mainly tables of input and exact
 * result. The later ones run real shell scripts as the prelaunch and game programs in temporary
 * folders, and learn what happened from files those scripts write. Launcher gives each launch test
 * its own folder, lookup and slot, so no claim or pid carries over.
 */
#include "game-client/src/launch.h"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <deque>
#include <thread>

#include <gtest/gtest.h>

#include "game-client/src/install_record.h"
#include "base/windows_command_line.h"
#include "tests/kit/kit.h"

namespace zelvo::game {
namespace {

using test::TempDir;
using test::write_file;
using Args = std::vector<std::string>;
using process::quote_windows_argument;
using process::windows_command_line;

constexpr char kDefaultMap[] =
    "/Game/Stream/Maps/L_StreamRange?game=/Script/ZelvoBattle.ZelvoStreamGameMode"
    "?mode=hangar?diff=normal?type=realistic?tank=karrar?gfx=high?vsync=0?lang=fa";

// Builds the expected settings text: nine groups at one level, each followed by a comma, then the
// resolution scale without one. groups(2, 85) runs from sg.ViewDistanceQuality=2 to
// sg.ResolutionQuality=85.
std::string groups(int level, int scale) {
    std::string s;
    for (auto g : {"ViewDistance", "AntiAliasing", "Shadow", "GlobalIllumination", "Reflection", "PostProcess",
                   "Texture", "Effects", "Foliage"})
        s += "[ScalabilityGroups]:sg." + std::string(g) + "Quality=" + std::to_string(level) + ",";
    return s + "[ScalabilityGroups]:sg.ResolutionQuality=" + std::to_string(scale);
}

LaunchChoices preset(std::string word) {
    LaunchChoices c;
    c.preset = std::move(word);
    return c;
}

TEST(GameArguments, FollowTheTablesForPresetsOptionsAndSwitches) {
    // Preset min with gfx movie shows that the two are independent: the settings text is groups(0,
    // 50), while movie shows up only in the map options.
    LaunchChoices all = preset("min");
    all.mode = "earth";
    all.diff = "hard";
    all.kind = "sim";
    all.tank = "leopard2a7";
    all.gfx = "movie";
    all.vsync = true;
    all.lang = "de";
    all.display = "full";
    all.res = "2560x1440";
    all.sound = false;

    // Near misses for words the tables know: wrong case, empty, a trailing space. Matching is
    // exact, so they give the defaults. vsync false and sound true add nothing beyond the defaults
    // either: vsync=0 and no -nosound.
    LaunchChoices odd_case = preset("low");
    odd_case.mode = "Hangar";
    odd_case.diff = "";
    odd_case.tank = "karrar ";
    odd_case.lang = "FA";
    odd_case.display = "Full";
    odd_case.vsync = false;
    odd_case.sound = true;

    struct Case {
        char const* name;
        LaunchChoices choices;
        std::optional<std::string> adapter;
        Args want;
    } const cases[] = {
        {"high with every default", preset("high"), std::nullopt,
         {kDefaultMap, "-ZelvoPreset=high", "-ini:GameUserSettings:" + groups(3, 100), "-graphicsadapter=-1",
          "-windowed", "-ResX=1600", "-ResY=900"}},
        {"max adds shading last", preset("max"), std::nullopt,
         {kDefaultMap, "-ZelvoPreset=max",
          "-ini:GameUserSettings:" + groups(3, 100) + ",[ScalabilityGroups]:sg.ShadingQuality=3",
          "-graphicsadapter=-1", "-windowed", "-ResX=1600", "-ResY=900"}},
        {"medium", preset("medium"), " 2 ",
         {kDefaultMap, "-ZelvoPreset=medium", "-ini:GameUserSettings:" + groups(2, 85), "-graphicsadapter=2",
          "-windowed", "-ResX=1600", "-ResY=900"}},
        {"movie", preset("movie"), "15",
         {kDefaultMap, "-ZelvoPreset=movie", "-ini:GameUserSettings:" + groups(4, 100), "-graphicsadapter=15",
          "-windowed", "-ResX=1600", "-ResY=900"}},
        {"every option chosen", all, std::nullopt,
         {"/Game/Stream/Maps/L_StreamRange?game=/Script/ZelvoBattle.ZelvoStreamGameMode"
          "?mode=earth?diff=hard?type=sim?tank=leopard2a7?gfx=movie?vsync=1?lang=de",
          "-ZelvoPreset=min", "-ini:GameUserSettings:" + groups(0, 50), "-graphicsadapter=-1", "-fullscreen",
          "-ResX=2560", "-ResY=1440", "-nosound"}},
        {"unknown words fall back", odd_case, std::nullopt,
         {kDefaultMap, "-ZelvoPreset=low", "-ini:GameUserSettings:" + groups(1, 70), "-graphicsadapter=-1",
          "-windowed", "-ResX=1600", "-ResY=900"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto args = game_arguments(c.choices, c.adapter);
        ASSERT_TRUE(args) << args.error().message;
        EXPECT_EQ(*args, c.want);
    }
}

// Unlike the other options, a preset has no fallback: a wrong case or the trailing space in "max "
// is an error that quotes the word back.
TEST(GameArguments, RefuseAPresetOutsideTheTable) {
    for (auto word : {"High", "", "ultra", "max "}) {
        SCOPED_TRACE(word);
        auto args = game_arguments(preset(word), std::nullopt);
        ASSERT_FALSE(args);
        EXPECT_EQ(args.error(), (Error{"preset-unknown", std::string("unknown preset: ") + word}));
    }
}

// A bad half spoils the pair: 640x479 gives 1600x900, not 640x900. Width runs from 640 to 7680 and
// height from 480 to 4320, ends included. Spaces and one plus sign before a number are accepted,
// as is the multiplication sign U+00D7 in place of x, but a capital X is not.
TEST(ParseResolution, AcceptsOnlyAPairInRange) {
    struct Case {
        std::optional<std::string> res;
        Resolution want;
    } const cases[] = {
        {std::nullopt, {1600, 900}},
        {"1920x1080", {1920, 1080}},
        {"1920\u00D71080", {1920, 1080}},
        {" 2560 x 1440 ", {2560, 1440}},
        {"+640x+480", {640, 480}},
        {"7680x4320", {7680, 4320}},
        {"1920x1080x", {1600, 900}},
        {"600x400", {1600, 900}},
        {"639x480", {1600, 900}},
        {"640x479", {1600, 900}},
        {"7681x4320", {1600, 900}},
        {"1920X1080", {1600, 900}},
        {"1920", {1600, 900}},
        {"-1920x1080", {1600, 900}},
        {"++1920x1080", {1600, 900}},
        {"4294967297x1080", {1600, 900}},
        {"x", {1600, 900}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.res.value_or("<none>"));
        EXPECT_EQ(parse_resolution(c.res), c.want);
    }
}

TEST(GraphicsAdapter, KeepsOnlyMinusOneToFifteen) {
    // 4294967298 is 2^32 + 2, so a parser that cut it to 32 bits would return 2, a valid adapter;
    // the expected -1 rules that out. Outer blanks are trimmed, which is why a 0 between a tab and
    // a new line still gives 0.
    struct Case {
        std::optional<std::string> value;
        int want;
    } const cases[] = {
        {std::nullopt, -1}, {" 2 ", 2},   {"\t0\n", 0},  {"+7", 7},  {"-1", -1},
        {"15", 15},         {"16", -1},   {"-2", -1},    {"a", -1},  {"", -1},
        {"2.0", -1},        {"--1", -1},  {"4294967298", -1},        {"\xff", -1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value.value_or("<unset>"));
        EXPECT_EQ(graphics_adapter(c.value), c.want);
    }
}

TEST(TicketShape, AllowsOnlyTheTokenAlphabetAndLength) {
    // Lengths sit on both sides of the limits: 7 and 8, 2048 and 2049 bytes. The nul case passes
    // its length of 9, as the text would otherwise end after abcd and fail for being short. The
    // non-ASCII literal is split because a hex escape would go on into EF12.
    struct Case {
        char const* name;
        std::string ticket;
        bool ok;
    } const cases[] = {
        {"eight bytes", "abcdEF12", true},
        {"every allowed mark", "aZ09+-./=_~", true},
        {"longest", std::string(2048, 'a'), true},
        {"seven bytes", "abcdEF1", false},
        {"empty", "", false},
        {"too long", std::string(2049, 'a'), false},
        {"space", "abcd EF12", false},
        {"percent", "abcd%EF12", false},
        {"non-ASCII letter", "abcd\xc3\xa9""EF12", false},
        {"new line", "abcdEF12\n", false},
        {"nul", std::string("abcd\0EF12", 9), false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_ticket_shape(c.ticket), c.ok);
    }
}

TEST(SsoTicketEnv, LeavesExactlyOneTicketOrNone) {
    // Holds the ticket variable twice and a longer name that starts the same, so a match must
    // include the equals sign. Setting drops both old entries and adds one at the end; only the
    // first equals sign ends the name, so fresh=ticket stays whole.
    Args const base = {"PATH=/bin", "ZELVO_SSO_TICKET=stale", "ZELVO_SSO_TICKETS=other", "HOME=/h",
                       "ZELVO_SSO_TICKET=twice"};
    Args removed = base;
    remove_sso_ticket_env(removed);
    EXPECT_EQ(removed, (Args{"PATH=/bin", "ZELVO_SSO_TICKETS=other", "HOME=/h"}));

    Args set = base;
    set_sso_ticket_env(set, "fresh=ticket");
    EXPECT_EQ(set, (Args{"PATH=/bin", "ZELVO_SSO_TICKETS=other", "HOME=/h", "ZELVO_SSO_TICKET=fresh=ticket"}));
}

// Backslashes count only in front of a quote mark, the rule Windows programs commonly split by. So
// a\b stays as it is, a\"b turns into a\\\"b, and a quoted item that ends in a backslash gets it
// doubled, or it would escape the closing mark. An empty item needs a bare pair of quotes to exist
// at all.
TEST(WindowsQuoting, SplitsBackIntoTheSameItems) {
    struct Case {
        std::string item;
        std::string want;
    } const cases[] = {
        {"-windowed", "-windowed"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"a\"b", "a\\\"b"},
        {"a\\b", "a\\b"},
        {"a\\\"b", "a\\\\\\\"b"},
        {"trailing\\", "trailing\\"},
        {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"/Game/Maps/L?game=/Script/G?mode=hangar", "/Game/Maps/L?game=/Script/G?mode=hangar"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(quote_windows_argument(c.item), c.want);
    }
    Args const args = {"-ResX=1600", "a b", ""};
    EXPECT_EQ(windows_command_line("C:\\Games\\Zelvo Battle\\client\\Game.exe", args),
              "\"C:\\Games\\Zelvo Battle\\client\\Game.exe\" -ResX=1600 \"a b\" \"\"");
}

// An ASSERT here leaves only this helper; the calling test is marked failed but goes on.
void make_executable(std::filesystem::path const& path, std::string_view text) {
    write_file(path, text);
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

// A game folder with a record naming `executable`; `files` are the verified ones.
void install(std::filesystem::path const& root, std::optional<std::string> executable, Args const& files) {
    // The digest of 64 a's does not match the files written here, yet the found case passes:
    // finding the target rests on the record listing the file, not on hashing it.
    Record record;
    record.version = "1.0.0";
    record.executable = std::move(executable);
    record.packs = {"base"};
    for (auto const& f : files)
        record.files[f] = {1, std::string(64, 'a')};
    ASSERT_TRUE(write_record(root, record));
}

TEST(FindLaunchTarget, WantsARecordedVerifiedExistingFile) {
    // Being listed is not enough: ../game is among the record's files and is still refused for
    // leaving the folder. A folder at the recorded path counts as missing, so mere existence does
    // not do either.
    struct Case {
        char const* name;
        bool record;
        std::optional<std::string> executable;
        Args files;
        Args on_disk;  // under client/, a trailing '/' makes a folder
        Error want;    // empty code: found
    } const cases[] = {
        {"no record", false, {}, {}, {}, {"not-installed", "the game is not installed"}},
        {"no executable", true, std::nullopt, {"bin/game"}, {"bin/game"},
         {"not-installed", "no verified executable is recorded"}},
        {"executable not among the files", true, "bin/game", {"bin/other"}, {"bin/game"},
         {"not-installed", "no verified executable is recorded"}},
        {"executable leaves the folder", true, "../game", {"../game"}, {},
         {"not-installed", "no verified executable is recorded"}},
        {"file gone", true, "bin/game", {"bin/game"}, {}, {"not-installed", "bin/game is missing"}},
        {"a folder in its place", true, "bin/game", {"bin/game"}, {"bin/game/"},
         {"not-installed", "bin/game is missing"}},
        {"found", true, "bin/game", {"bin/game"}, {"bin/game"}, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        if (c.record)
            install(root.path(), c.executable, c.files);
        for (auto const& f : c.on_disk) {
            if (f.ends_with('/'))
                std::filesystem::create_directories(root / ("client/" + f));
            else
                write_file(root / ("client/" + f), "x");
        }
        auto target = find_launch_target(root.path());
        if (c.want.code.empty()) {
            ASSERT_TRUE(target) << target.error().message;
            EXPECT_EQ(target->program, root / "client/bin/game");
            EXPECT_EQ(target->working_dir, root / "client");
            EXPECT_EQ(target->executable, "bin/game");
        } else {
            ASSERT_FALSE(target);
            EXPECT_EQ(target.error(), c.want);
        }
    }
}

// Signal 0 sends nothing and only asks whether the pid exists. A killed child that nobody has
// waited for still exists as a zombie, so ESRCH means it was reaped too.
bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST(RunPrelaunch, WaitsForTheProgramAndEndsOneThatHangs) {
    TempDir root;
    run_prelaunch(root.path());  // none: returns at once
    std::filesystem::create_directory(root / "prelaunch");
    run_prelaunch(root.path());  // a folder is not a program

    std::filesystem::remove(root / "prelaunch");
    // The pause comes before the write, so the file is there on return only if run_prelaunch
    // waited.
    make_executable(root / "prelaunch", "#!/bin/sh\nsleep 0.2\necho done > \"" + (root / "ran").string() + "\"\n");
    run_prelaunch(root.path());
    EXPECT_EQ(test::read_file(root / "ran"), "done\n");

    // exec keeps the shell's pid, so the number written is that of the process that hangs, with no
    // child left over once it is killed.
    make_executable(root / "prelaunch", "#!/bin/sh\necho $$ > \"" + (root / "pid").string() + "\"\nexec sleep 600\n");
    run_prelaunch(root.path(), std::chrono::milliseconds(300));
    auto pid = std::stoi(test::read_file(root / "pid"));
    EXPECT_TRUE(process_gone(pid)) << "the hanging program still runs";

    // One that cannot start does not stop the launch.
    write_file(root / "prelaunch", "not a program");
    ::chmod((root / "prelaunch").c_str(), 0644);
    run_prelaunch(root.path());
}

// The shell's environment plus the game folder; a fresh slot per test.
struct Launcher {
    TempDir root;
    // Shared with the watchers, which may outlive a test by a moment.
    std::shared_ptr<RunningGameSlot> shared_slot = std::make_shared<RunningGameSlot>();
    // Members are set up in the order written, so slot and env must stay below the members they
    // read.
    RunningGameSlot& slot = *shared_slot;
    std::map<std::string, std::string> env{{"ZELVO_GAME_DIR", root.path().string()}};

    LaunchContext context() {
        LaunchContext c;
        // Reads env at lookup time through this, so the Launcher must outlive the use of the
        // context, and later edits to env are seen.
        c.env = [this](char const* name) -> std::optional<std::string> {
            auto it = env.find(name);
            if (it == env.end())
                return std::nullopt;
            return it->second;
        };
        c.slot = shared_slot;
        return c;
    }
};

bool wait_for_file(std::filesystem::path const& path) {
    // Up to 400 waits of 25 ms, about 10 seconds; the last look below catches a file that came
    // during the final wait.
    for (int i = 0; i < 400 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return std::filesystem::exists(path);
}

TEST(LaunchGame, EveryFailureLeavesTheSlotEmpty) {
    constexpr char kTicket[] = "secret-ticket-12345";
    // The program is written without an execute bit, yet the last case expects an exec format
    // error, not a refused permission: start_game_process adds the owner's bit first, and then the
    // system rejects the contents.
    struct Case {
        char const* name;
        std::string preset;
        std::optional<std::string> ticket;
        bool installed;
        char const* program;  // nullptr: no file
        Error want;
    } const cases[] = {
        {"unknown preset", "High", kTicket, true, "#!/bin/sh\n", {"preset-unknown", "unknown preset: High"}},
        {"ticket shape", "high", "short", true, "#!/bin/sh\n",
         {"ticket-invalid", "the sign-in ticket has an unexpected shape"}},
        {"not installed", "high", kTicket, false, nullptr, {"not-installed", "the game is not installed"}},
        {"missing", "high", kTicket, true, nullptr, {"not-installed", "bin/game is missing"}},
        {"cannot start", "high", kTicket, true, "\x7f garbage",
         {"launch-failed", "bin/game: Exec format error (os error 8)"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Launcher l;
        if (c.installed)
            install(l.root.path(), "bin/game", {"bin/game"});
        if (c.program) {
            write_file(l.root / "client/bin/game", c.program);
            ::chmod((l.root / "client/bin/game").c_str(), 0644);
        }
        LaunchChoices choices = preset(c.preset);
        choices.ticket = c.ticket;
        auto pid = launch_game(choices, l.context());
        ASSERT_FALSE(pid);
        EXPECT_EQ(pid.error(), c.want);
        EXPECT_EQ(pid.error().message.find(kTicket), std::string::npos);
        EXPECT_FALSE(l.slot.status().running);
        // Claiming again proves more than status does, since a claim without a pid does not show
        // as running.
        std::uint32_t holder = 1;
        EXPECT_TRUE(l.slot.claim(holder)) << "the claim was not given back";
    }

    Launcher none;
    none.env.clear();
    auto pid = launch_game(preset("high"), none.context());
    ASSERT_FALSE(pid);
    EXPECT_EQ(pid.error().code, "no-folder");
}

TEST(LaunchGame, IsBusyWhileAGameRunsOrAnotherLaunchIsStarting) {
    Launcher l;
    install(l.root.path(), "bin/game", {"bin/game"});
    make_executable(l.root / "client/bin/game", "#!/bin/sh\n");

    l.slot.set(4242);
    auto pid = launch_game(preset("High"), l.context());
    ASSERT_FALSE(pid);
    // Busy comes before every check of the choices.
    EXPECT_EQ(pid.error(), (Error{"busy", "the game is already running (pid 4242)"}));
    l.slot.clear_if(4242);

    // A claim with no pid set stands for a launch still starting: others are refused with pid 0,
    // though status says nothing runs.
    std::uint32_t holder = 0;
    ASSERT_TRUE(l.slot.claim(holder));
    pid = launch_game(preset("high"), l.context());
    ASSERT_FALSE(pid);
    EXPECT_EQ(pid.error(), (Error{"busy", "the game is already running (pid 0)"}));
    EXPECT_FALSE(l.slot.status().running);
    l.slot.release_claim();
}

TEST(LaunchGame, StartsTheGameInItsFolderWithTheTicketOnlyInItsEnvironment) {
    Launcher l;
    TempDir out;
    install(l.root.path(), "bin/game", {"bin/game"});
    // args is written last and moved into place, so once it exists, cwd and ticket are complete as
    // well. The ticket expansion has no colon before its dash, which tells an unset variable from
    // an empty one. The loop keeps the game alive until release appears, and ends it if the test
    // folder goes.
    make_executable(l.root / "client/bin/game",
                    "#!/bin/sh\nout=\"" + out.path().string() +
                        "\"\npwd > \"$out/cwd\"\nprintf '%s' \"${ZELVO_SSO_TICKET-<unset>}\" > \"$out/ticket\"\n"
                        "printf '%s\\n' \"$@\" > \"$out/args.tmp\" && mv \"$out/args.tmp\" \"$out/args\"\n"
                        "while [ -d \"$out\" ] && [ ! -e \"$out/release\" ]; do sleep 0.05; done\n");
    l.env["ZELVO_GAME_GPU_ADAPTER"] = "3";
    ::setenv("ZELVO_SSO_TICKET", "shell-own-ticket", 1);

    // The second round has no ticket and expects <unset>: the ticket set in the test's own
    // environment must not reach the game.
    for (std::optional<std::string> ticket : {std::optional<std::string>("one.time+ticket~1"),
                                              std::optional<std::string>()}) {
        SCOPED_TRACE(ticket.value_or("no ticket"));
        // Left from the first round, args would end the wait early and release would end the
        // script at once.
        std::filesystem::remove(out / "args");
        std::filesystem::remove(out / "release");
        LaunchChoices choices = preset("high");
        choices.ticket = ticket;
        choices.sound = false;
        auto pid = launch_game(choices, l.context());
        ASSERT_TRUE(pid) << pid.error().message;
        EXPECT_EQ(l.slot.status().pid, *pid);
        ASSERT_TRUE(wait_for_file(out / "args"));
        EXPECT_EQ(test::read_file(out / "args"),
                  std::string(kDefaultMap) + "\n-ZelvoPreset=high\n-ini:GameUserSettings:" + groups(3, 100) +
                      "\n-graphicsadapter=3\n-windowed\n-ResX=1600\n-ResY=900\n-nosound\n");
        // pwd can print the path with links resolved, so the expected one is resolved too.
        EXPECT_EQ(test::read_file(out / "cwd"), std::filesystem::canonical(l.root / "client").string() + "\n");
        EXPECT_EQ(test::read_file(out / "ticket"), ticket.value_or("<unset>"));

        write_file(out / "release", "");
        for (int i = 0; i < 400 && l.slot.status().running; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        EXPECT_FALSE(l.slot.status().running) << "the watcher did not empty the slot";
    }
    ::unsetenv("ZELVO_SSO_TICKET");
}

TEST(LaunchGame, GoesOnAfterEndingAPrelaunchThatHangs) {
    Launcher l;
    TempDir out;
    install(l.root.path(), "bin/game", {"bin/game"});
    // Written as the installer writes files: without the execute bit.
    write_file(l.root / "client/bin/game", "#!/bin/sh\ntouch \"" + (out / "started").string() + "\"\n");
    ::chmod((l.root / "client/bin/game").c_str(), 0644);
    make_executable(l.root / "prelaunch", "#!/bin/sh\necho $$ > \"" + (out / "pid").string() + "\"\nexec sleep 600\n");
    auto context = l.context();
    context.prelaunch_limit = std::chrono::milliseconds(300);
    auto pid = launch_game(preset("high"), context);
    ASSERT_TRUE(pid) << pid.error().message;
    // Checked right after launch_game returns, so the prelaunch must be gone by then, not at some
    // later time.
    EXPECT_TRUE(process_gone(std::stoi(test::read_file(out / "pid"))));
    EXPECT_TRUE(wait_for_file(out / "started"));
    for (int i = 0; i < 400 && l.slot.status().running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_FALSE(l.slot.status().running);
}

TEST(LaunchGame, ASecondLaunchDuringTheFirstsPrelaunchIsBusy) {
    Launcher l;
    TempDir out;
    install(l.root.path(), "bin/game", {"bin/game"});
    make_executable(l.root / "client/bin/game", "#!/bin/sh\n");
    std::string const o = "out=\"" + out.path().string() + "\"\n";
    make_executable(l.root / "prelaunch", "#!/bin/sh\n" + o + "touch \"$out/waiting\"\n"
                                          "while [ -d \"$out\" ] && [ ! -e \"$out/go\" ]; do sleep 0.05; done\n");
    Result<std::uint32_t> first = fail("none", "none");
    std::thread launching([&] { first = launch_game(preset("high"), l.context()); });
    // The waiting file shows that the first launch is inside its prelaunch, so its claim on the
    // slot must already be held.
    ASSERT_TRUE(wait_for_file(out / "waiting"));

    auto second = launch_game(preset("high"), l.context());
    // Releases the first launch and joins it before the checks below, since a failed ASSERT
    // returns and destroying a joinable thread ends the process.
    write_file(out / "go", "");
    launching.join();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), (Error{"busy", "the game is already running (pid 0)"}));
    ASSERT_TRUE(first) << first.error().message;
}

}  // namespace
}  // namespace zelvo::game
