#include "src/game_client/game_commands.h"

#include <gtest/gtest.h>

#include "game-client/src/install_record.h"
#include "tests/kit/kit.h"

namespace zelvo::game_client {
namespace {

constexpr char kPanelPage[] = "https://panel.zelvo.test/app/games?standalone=1&sv=1.1.0.58";

struct Fixture {
    test::TempDir dir;
    std::atomic<bool> gate{true};
    GameStateSlot state;
    std::vector<std::function<void()>> started;  // workers held, not run
    GameCommandContext context{gate, "main", std::string(kPanelPage), nullptr};

    Fixture() {
        // The games build's address, also in the other families' test builds.
        context.panel_address = "https://panel.zelvo.test/app/games?standalone=1&sv=1.1.0.58";
        context.game_dir = [this]() -> Result<std::filesystem::path> { return dir.path(); };
        context.start_thread = [this](std::function<void()> work) { started.push_back(std::move(work)); };
    }
    game::InstallJob job() { return *(*state.lock())->job; }
};

// The pair the page parses out of the error text.
nlohmann::json pair_of(shell::Answer const& answer) {
    EXPECT_FALSE(answer);
    if (answer)
        return {};
    auto pair = nlohmann::json::parse(answer.error().message);
    EXPECT_EQ(pair["code"], answer.error().code);
    return pair;
}

TEST(GameCommands, PolicyComesFirst) {
    Fixture f;
    f.gate = false;
    EXPECT_EQ(pair_of(game_install(f.context, f.state, "bad", "BAD"))["code"], "sign-in");
    EXPECT_EQ(pair_of(game_control(f.context, f.state, "pause"))["code"], "sign-in");
    EXPECT_EQ(pair_of(game_status(f.context, f.state))["code"], "sign-in");
    EXPECT_EQ(pair_of(game_detect(f.context)).dump(), R"({"code":"sign-in","message":"game client: sign in first"})");
    f.gate = true;
    f.context.window_address = std::string("https://panel.zelvo.test/app/gamesx");
    EXPECT_EQ(pair_of(game_status(f.context, f.state))["code"], "not-allowed");
}

TEST(GameCommands, InstallRefusals) {
    struct Case {
        char const* name;
        char const* url;
        std::string pack;
        char const* code;
        char const* message;
    } const cases[] = {
        {"pack too long, checked before the address", "::", std::string(33, 'a'), "pack-unknown", "bad pack name"},
        {"upper case", "::", "Base", "pack-unknown", "bad pack name"},
        {"underscore", "::", "a_b", "pack-unknown", "bad pack name"},
        {"empty", "::", "", "pack-unknown", "bad pack name"},
        {"not an address", "::", "base", "url-refused", "bad manifest address"},
        {"another host", "https://evil.test/downloads/m.json", "base", "url-refused",
         "the manifest must come from this application's own host"},
        {"no host", "data:text/plain,x", "base", "url-refused", "the manifest must come from this application's own host"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto pair = pair_of(game_install(f.context, f.state, c.url, c.pack));
        EXPECT_EQ(pair["code"], c.code);
        EXPECT_EQ(pair["message"], c.message);
        EXPECT_FALSE((*f.state.lock())->job);
        EXPECT_TRUE(f.started.empty());
    }
}

TEST(GameCommands, InstallStartsOneJobAtATime) {
    Fixture f;
    // Plain http on the panel host passes here; the worker's policy refuses it later.
    auto first = game_install(f.context, f.state, "http://PANEL.zelvo.test:8080/x.json", "base");
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(*first, (nlohmann::json{{"started", true}}));
    EXPECT_EQ(f.started.size(), 1u);
    EXPECT_EQ(f.job().progress->read()->state, "preparing");

    auto busy = pair_of(game_install(f.context, f.state, "https://panel.zelvo.test/downloads/m.json", "hd"));
    EXPECT_EQ(busy, (nlohmann::json{{"code", "busy"}, {"message", "an install is already running"}}));

    f.job().progress->store(game::GameProgress{"error", "base"});
    f.job().finished->store(true);
    ASSERT_TRUE(game_install(f.context, f.state, "https://panel.zelvo.test/downloads/m.json", "hd"));
    EXPECT_EQ(f.job().progress->read()->state, "preparing");
    EXPECT_EQ(f.job().progress->read()->pack, "hd");
}

TEST(GameCommands, InstallWhenNoThreadStartsEndsTheJob) {
    Fixture f;
    f.context.start_thread = [](std::function<void()>) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    EXPECT_EQ(pair_of(game_install(f.context, f.state, "https://panel.zelvo.test/downloads/m.json", "base"))["code"],
              "internal");
    EXPECT_FALSE(f.job().running());
    EXPECT_EQ(f.job().progress->read()->state, "error");
}

TEST(GameCommands, ControlSetsTheFlags) {
    Fixture f;
    EXPECT_EQ(pair_of(game_control(f.context, f.state, "jump"))["code"], "idle");
    ASSERT_TRUE(game_install(f.context, f.state, "https://panel.zelvo.test/downloads/m.json", "base"));
    auto control = f.job().control;

    auto paused = game_control(f.context, f.state, "pause");
    ASSERT_TRUE(paused);
    EXPECT_EQ((*paused)["state"], "preparing");
    EXPECT_TRUE(control->paused);
    ASSERT_TRUE(game_control(f.context, f.state, "cancel"));
    EXPECT_TRUE(control->cancelled);
    EXPECT_FALSE(control->paused);
    EXPECT_EQ(pair_of(game_control(f.context, f.state, "Pause"))["code"], "bad-action");

    f.job().finished->store(true);
    EXPECT_EQ(pair_of(game_control(f.context, f.state, "jump"))["message"], "no install is running");
}

TEST(GameCommands, StatusWithoutAJobAndPoisonedState) {
    Fixture f;
    auto status = game_status(f.context, f.state);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->dump(),
              R"({"bytes":0,"code":null,"file":"","files_done":0,"files_total":0,"game_pid":0,"game_running":false,)"
              R"("mbps":0.0,"message":null,"pack":"","state":"idle","total":0})");

    (*f.state.lock()).poison();
    EXPECT_EQ(pair_of(game_status(f.context, f.state)), (nlohmann::json{{"code", "internal"}, {"message", "state"}}));
    EXPECT_EQ(pair_of(game_control(f.context, f.state, "pause"))["message"], "state");
    EXPECT_EQ(pair_of(game_install(f.context, f.state, "https://panel.zelvo.test/m", "base"))["message"], "state");
}

TEST(GameCommands, Detect) {
    Fixture f;
    auto bare = game_detect(f.context);
    ASSERT_TRUE(bare);
    EXPECT_EQ((*bare)["installed"], false);
    EXPECT_EQ((*bare)["version"], nullptr);
    EXPECT_EQ((*bare)["partialBytes"], 0);
    EXPECT_EQ((*bare)["platform"], "windows");
    EXPECT_EQ((*bare)["path"], (f.dir / "client").string());

    test::write_file(f.dir / ".parts/a.part", "12345");
    test::write_file(f.dir / ".parts/b.part", "12");
    test::write_file(f.dir / ".parts/c.ok", "123456789");
    test::write_file(f.dir / ".parts/d.PART", "123456789");
    test::write_file(f.dir / ".parts/.part", "123456789");
    game::Record record;
    record.version = "1.2";
    record.executable = "bin/game.exe";
    record.packs = {"base"};
    ASSERT_TRUE(game::write_record(f.dir.path(), record));
    test::write_file(f.dir / "client/bin/game.exe", "MZ");

    auto installed = game_detect(f.context);
    ASSERT_TRUE(installed);
    EXPECT_EQ((*installed)["partialBytes"], 7);
    EXPECT_EQ((*installed)["installed"], true);
    EXPECT_EQ((*installed)["packs"], nlohmann::json::array({"base"}));

    std::filesystem::remove(f.dir / "client/bin/game.exe");
    auto missing = game_detect(f.context);
    ASSERT_TRUE(missing);
    EXPECT_EQ((*missing)["installed"], false);
    EXPECT_EQ((*missing)["version"], "1.2");
    EXPECT_EQ((*missing)["executable"], "bin/game.exe");

    f.context.game_dir = []() -> Result<std::filesystem::path> { return fail("no-folder", "no per-user folder"); };
    EXPECT_EQ(pair_of(game_detect(f.context))["code"], "no-folder");
}

}  // namespace
}  // namespace zelvo::game_client
