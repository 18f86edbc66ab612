// The shell core's own commands.
#include "src/shell/command.h"
#include "src/shell/gate.h"

namespace zelvo::shell {
namespace {

Answer null_or(Result<void> const& done) {
    if (!done)
        return std::unexpected(done.error());
    return nlohmann::json(nullptr);
}

Answer gate_open(Call& call) { return null_or(zelvo_gate_open(call.window(), call.caller().address)); }
Answer gate_show(Call& call) { return null_or(zelvo_gate_show(call.window(), call.caller().address)); }
Answer app_ready(Call& call) { return null_or(zelvo_app_ready(call.window(), call.caller().address)); }

// Commands whose bodies land with their own change.
Answer pending(Call& call) { return refuse(std::string(call.command()) + ": not available in this build"); }

constexpr CommandEntry kCommands[] = {
    {"tts_available", Runs::Main, pending},
    {"tts_speak", Runs::Main, pending},
    {"tts_stop", Runs::Main, pending},
    {"zelvo_update_begin", Runs::Main, pending},
    {"zelvo_update_chunk", Runs::Main, pending},
    {"zelvo_update_install", Runs::Main, pending},
    {"zelvo_gate_open", Runs::Main, gate_open},
    {"zelvo_gate_show", Runs::Main, gate_show},
    {"zelvo_app_ready", Runs::Main, app_ready},
    {"zelvo_window_ctl", Runs::Task, pending},
    {"zelvo_open_window", Runs::Task, pending},
    {"zelvo_open_app_window", Runs::Main, pending},
};

}  // namespace

std::span<CommandEntry const> shell_commands() { return kCommands; }

}  // namespace zelvo::shell
