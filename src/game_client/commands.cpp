// The game commands' table: state first, then the arguments in order, then
// the bodies.
#include "src/game_client/game_commands.h"
#include "src/game_client/launch_command.h"
#include "src/shell/gate.h"

#include <functional>
#include <stdexcept>

namespace zelvo::shell {
namespace {

using game_client::GameCommandContext;
using game_client::GameStateSlot;

GameCommandContext context_for(Call& call) {
    GameCommandContext context{
        GATE_OPEN,
        call.caller().window_label,
        call.window_address(),
        [app = call.app()](std::string const& label, std::string const& event, std::string const& payload) {
            // A window closed meanwhile just misses the progress.
            (void)app.emit_to(label, event, payload);
        },
    };
    context.stop = call.app().stop_token();
    // Counted by the App, so ending the shell waits (bounded) for a worker it asked to stop.
    context.start_thread = [app = call.app()](std::function<void()> work) {
        if (!app.spawn_thread(std::move(work)))
            throw std::runtime_error("the application is shutting down");
    };
    return context;
}

Answer install(Call& call) {
    ZELVO_TRY(state, call.state<GameStateSlot>());
    ZELVO_TRY(manifest_url, call.args().text("manifestUrl"));
    ZELVO_TRY(pack, call.args().text("pack"));
    return game_client::game_install(context_for(call), *state, manifest_url, pack);
}

Answer control(Call& call) {
    ZELVO_TRY(state, call.state<GameStateSlot>());
    ZELVO_TRY(action, call.args().text("action"));
    return game_client::game_control(context_for(call), *state, action);
}

Answer status(Call& call) {
    ZELVO_TRY(state, call.state<GameStateSlot>());
    return game_client::game_status(context_for(call), *state);
}

Answer detect(Call& call) { return game_client::game_detect(context_for(call)); }

constexpr CommandEntry kCommands[] = {
    {"zelvo_game_install", Runs::Task, install}, {"zelvo_game_control", Runs::Task, control},
    {"zelvo_game_status", Runs::Task, status},   {"zelvo_game_detect", Runs::Task, detect},
    {"zelvo_game_launch", Runs::Task, zelvo_game_launch_command},
};

}  // namespace

std::span<CommandEntry const> game_commands() { return kCommands; }

}  // namespace zelvo::shell
