// Terminal commands: state, arguments and the family switch; the sessions come
// with the terminal build.
#include "src/shell/arg_spec.h"
#include "src/terminal/state.h"

namespace zelvo::shell {
namespace {

using Slot = terminal::TerminalSlot;

constexpr Family kTerminal{terminal::kPanelNeedle, "terminal commands are only available in the Terminal app"};
constexpr ArgSpecs<4> kSpawn{{{"shell", ArgKind::OptionalOsText},
                              {"cwd", ArgKind::OptionalOsText},
                              {"cols", ArgKind::OptionalU16},
                              {"rows", ArgKind::OptionalU16}}};
constexpr ArgSpecs<2> kWrite{{{"id", ArgKind::U32}, {"data", ArgKind::Text}}};
constexpr ArgSpecs<3> kResize{{{"id", ArgKind::U32}, {"cols", ArgKind::U16}, {"rows", ArgKind::U16}}};
constexpr ArgSpecs<1> kKill{{{"id", ArgKind::U32}}};

constexpr CommandEntry kCommands[] = {
    {"pty_shells", Runs::Main, unbuilt_command<void, kNoArgs, kTerminal>},
    {"pty_spawn", Runs::Main, unbuilt_command<Slot, kSpawn, kTerminal>},
    {"pty_write", Runs::Main, unbuilt_command<Slot, kWrite, kTerminal>},
    {"pty_resize", Runs::Main, unbuilt_command<Slot, kResize, kTerminal>},
    {"pty_kill", Runs::Main, unbuilt_command<Slot, kKill, kTerminal>},
};

}  // namespace

std::span<CommandEntry const> terminal_commands() { return kCommands; }

}  // namespace zelvo::shell
