// The shell core's own commands.
#include "src/shell/command.h"
#include <nlohmann/json.hpp>

#include "src/shell/gate.h"
#include "src/shell/self_update.h"
#include "src/shell/speech.h"
#include "src/shell/window_commands.h"

namespace zelvo::shell {
namespace {

Answer null_or(Result<void> const& done) {
    if (!done)
        return std::unexpected(done.error());
    return nlohmann::json(nullptr);
}

Answer gate_open(Call& call) { return null_or(zelvo_gate_open(call.window(), call.caller().origin)); }
Answer gate_show(Call& call) { return null_or(zelvo_gate_show(call.window(), call.caller().origin)); }
Answer app_ready(Call& call) { return null_or(zelvo_app_ready(call.window(), call.caller().origin)); }

constexpr CommandEntry kCommands[] = {
    {"tts_available", Runs::Main, tts_available},
    {"tts_speak", Runs::Main, tts_speak},
    {"tts_stop", Runs::Main, tts_stop},
    {"zelvo_update_begin", Runs::Main, zelvo_update_begin},
    {"zelvo_update_chunk", Runs::Main, zelvo_update_chunk},
    {"zelvo_update_install", Runs::Main, zelvo_update_install},
    {"zelvo_gate_open", Runs::Main, gate_open},
    {"zelvo_gate_show", Runs::Main, gate_show},
    {"zelvo_app_ready", Runs::Main, app_ready},
    {"zelvo_window_ctl", Runs::Task, zelvo_window_ctl},
    {"zelvo_open_window", Runs::Task, zelvo_open_window},
    {"zelvo_open_app_window", Runs::Main, zelvo_open_app_window},
};

}  // namespace

std::span<CommandEntry const> shell_commands() { return kCommands; }

}  // namespace zelvo::shell
