// Bodies of the install, control, status and detect commands, apart from the
// webview so they can be tested without one.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "base/guarded.h"
#include "base/result.h"
#include "config/build_settings.h"
#include "game-client/game_client.h"
#include "src/shell/command.h"

namespace zelvo::game_client {

using GameStateSlot = Guarded<game::GameState>;

struct GameCommandContext {
    std::atomic<bool> const& gate_open;
    std::string label;                   // the calling window
    Result<std::string> window_address;  // the calling window's current address
    game::EventSender send;              // events to the window that started an install
    std::string_view panel_address = build::panel_start_address();
    std::function<Result<std::filesystem::path>()> game_dir = [] { return game::game_dir(); };
    game::WorkerSetup worker = {};
    game::ThreadStarter start_thread = &game::start_detached;
    std::stop_token stop;  // the application's: a running install stops when it is asked
};

shell::Answer game_install(GameCommandContext const& context, GameStateSlot& state, std::string const& manifest_url,
                           std::string const& pack);
shell::Answer game_control(GameCommandContext const& context, GameStateSlot& state, std::string const& action);
shell::Answer game_status(GameCommandContext const& context, GameStateSlot& state);
shell::Answer game_detect(GameCommandContext const& context);

}  // namespace zelvo::game_client
