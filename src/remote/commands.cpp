// Remote-desktop commands: arguments and the family switch; the engine control
// comes with the remote-desktop build.
#include "src/shell/arg_spec.h"

namespace zelvo::shell {
namespace {

constexpr Family kRemote{"app/remote-desktop", "not the remote-desktop app"};
constexpr ArgSpecs<1> kPassword{{{"password", ArgKind::OsText}}};

constexpr CommandEntry kCommands[] = {
    {"zelvo_rd_info", Runs::Task, unbuilt_command<void, kNoArgs, kRemote>},
    {"zelvo_rd_start", Runs::Task, unbuilt_command<void, kNoArgs, kRemote>},
    {"zelvo_rd_new_password", Runs::Task, unbuilt_command<void, kNoArgs, kRemote>},
    {"zelvo_rd_set_password", Runs::Task, unbuilt_command<void, kPassword, kRemote>},
};

}  // namespace

std::span<CommandEntry const> remote_desktop_commands() { return kCommands; }

}  // namespace zelvo::shell
