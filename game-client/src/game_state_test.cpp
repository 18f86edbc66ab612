#include "game-client/src/game_state.h"

#include <cerrno>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game-client/src/game_dir.h"
#include "game-client/src/game_error.h"

namespace zelvo::game {
namespace {

GameProgress sample(double mbps, std::optional<std::string> code, std::optional<std::string> message) {
    GameProgress p;
    p.state = "error";
    p.pack = "core";
    p.bytes = 5;
    p.total = 10;
    p.mbps = mbps;
    p.file = "bin/game.exe";
    p.files_done = 1;
    p.files_total = 3;
    p.code = std::move(code);
    p.message = std::move(message);
    return p;
}

TEST(GameProgressPayload, KeepsFieldOrderAndWritesNulls) {
    double const inf = std::numeric_limits<double>::infinity();
    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        char const* name;
        GameProgress progress;
        char const* want;
    } const cases[] = {
        {"starting record", starting_progress("core"),
         R"({"state":"preparing","pack":"core","bytes":0,"total":0,"mbps":0.0,"file":"","files_done":0,"files_total":0,"code":null,"message":null})"},
        {"error with rate", sample(1.5, "io", "write part: denied"),
         R"({"state":"error","pack":"core","bytes":5,"total":10,"mbps":1.5,"file":"bin/game.exe","files_done":1,"files_total":3,"code":"io","message":"write part: denied"})"},
        {"rate not a number", sample(nan, std::nullopt, std::nullopt),
         R"({"state":"error","pack":"core","bytes":5,"total":10,"mbps":null,"file":"bin/game.exe","files_done":1,"files_total":3,"code":null,"message":null})"},
        {"rate infinite, code without message", sample(-inf, "io", std::nullopt),
         R"({"state":"error","pack":"core","bytes":5,"total":10,"mbps":null,"file":"bin/game.exe","files_done":1,"files_total":3,"code":"io","message":null})"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(game_progress_payload(c.progress), c.want);
    }
}

TEST(GameStatusSnapshot, IdleCopyAndPoisoned) {
    GameProgress idle;
    idle.state = "idle";
    EXPECT_EQ(game_status_snapshot(std::nullopt), idle);

    auto job = new_install_job("hd");
    EXPECT_TRUE(job.running());
    EXPECT_EQ(game_status_snapshot(job), starting_progress("hd"));

    job.progress->poison();
    EXPECT_EQ(game_status_snapshot(job), GameProgress{});
}

TEST(EmitGameProgress, StoresThenSendsToTheStartingWindow) {
    struct Sent {
        std::string label, event, payload;
    };
    std::vector<Sent> sent;
    auto job = new_install_job("core");
    ProgressContext context{job.progress,
                            [&](std::string const& label, std::string const& event, std::string const& payload) {
                                sent.push_back({label, event, payload});
                            },
                            "main"};
    auto record = sample(2.0, std::nullopt, std::nullopt);
    record.state = "running";
    forward_game_progress(context)(record);
    EXPECT_EQ(game_status_snapshot(job), record);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].label, "main");
    EXPECT_EQ(sent[0].event, "zelvo-game-progress");
    EXPECT_EQ(sent[0].payload, game_progress_payload(record));

    // A poisoned slot is skipped, the event still goes out.
    job.progress->poison();
    emit_game_progress(context, starting_progress("core"));
    EXPECT_EQ(sent.size(), 2u);

    // A failing sender does not escape.
    ProgressContext throwing{job.progress, [](auto const&, auto const&, auto const&) { throw std::runtime_error("x"); },
                             "main"};
    EXPECT_NO_THROW(emit_game_progress(throwing, record));
}

TEST(RunningGameSlot, OnlyTheWatcherOfTheSameGameEmptiesIt) {
    RunningGameSlot slot;
    EXPECT_FALSE(slot.status().running);
    slot.set(41);
    slot.set(42);  // a second launch replaces the first
    slot.clear_if(41);  // the first game's watcher ends late
    EXPECT_TRUE(slot.status().running);
    EXPECT_EQ(slot.status().pid, 42u);
    slot.clear_if(42);
    EXPECT_FALSE(slot.status().running);
    EXPECT_EQ(slot.status().pid, 0u);
}

TEST(GameErrorJson, AlwaysParsesBackToTheSamePair) {
    struct Case {
        char const* code;
        std::string message;
        char const* want;  // nullptr: only check that it parses back
    } const cases[] = {
        {"busy", "an install is already running", R"({"code":"busy","message":"an install is already running"})"},
        {"io", "open \"a\\b\": denied", R"({"code":"io","message":"open \"a\\b\": denied"})"},
        {"io", std::string("line\nbreak\x01"), R"({"code":"io","message":"line\nbreak\u0001"})"},
        {"io", "bad \xff byte", nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.message);
        auto text = game_error_json(c.code, c.message);
        if (c.want) {
            EXPECT_EQ(text, c.want);
        }
        auto parsed = nlohmann::json::parse(text, nullptr, false);
        ASSERT_TRUE(parsed.is_object());
        EXPECT_EQ(parsed["code"], c.code);
        EXPECT_TRUE(parsed["message"].is_string());
    }
}

TEST(IoInstallError, DiskFullOnlyForOutOfSpace) {
    struct Case {
        std::error_code error;
        char const* code;
    } const cases[] = {
        {std::error_code(ENOSPC, std::system_category()), "disk-full"},
        {std::make_error_code(std::errc::no_space_on_device), "disk-full"},
        {std::error_code(EACCES, std::system_category()), "io"},
        {std::error_code(ENOENT, std::system_category()), "io"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.error.message());
        auto e = io_install_error("write part", c.error);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.message, "write part: " + c.error.message());
    }
}

TEST(HexLower, TwoDigitsPerByteInOrder) {
    unsigned char const bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(hex_lower(bytes), "000fa0ff");
    EXPECT_EQ(hex_lower({}), "");
}

TEST(GameDir, OverrideThenPerUserFolder) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        char const* name;
        Env env;
        char const* want;  // nullptr: "no-folder"
    } const cases[] = {
        {"absolute override", {{"ZELVO_GAME_DIR", "/games/zelvo"}, {"HOME", "/home/u"}}, "/games/zelvo"},
        {"relative override ignored", {{"ZELVO_GAME_DIR", "games"}, {"HOME", "/home/u"}},
         "/home/u/.local/share/Zelvo/Battle"},
        {"XDG data folder", {{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}, "/data/Zelvo/Battle"},
        {"relative XDG ignored", {{"XDG_DATA_HOME", "data"}, {"HOME", "/home/u"}}, "/home/u/.local/share/Zelvo/Battle"},
        {"empty HOME", {{"HOME", ""}}, nullptr},
        {"nothing set", {}, nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = game_dir_from([&](char const* key) -> std::optional<std::string> {
            auto it = c.env.find(key);
            if (it == c.env.end())
                return std::nullopt;
            return it->second;
        });
        if (c.want) {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(got->string(), c.want);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), (Error{"no-folder", "no per-user folder"}));
        }
    }
}

}  // namespace
}  // namespace zelvo::game
