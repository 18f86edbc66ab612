// System-monitor commands: state, arguments and the family switch; the bodies
// come with the system-monitor build.
#include "src/shell/arg_spec.h"
#include "src/system_monitor/state.h"

namespace zelvo::shell {
namespace {

using Slot = system_monitor::SystemMonitorSlot;

constexpr Family kMonitor{system_monitor::kPanelNeedle,
                          "system monitor commands are only available in the System Monitor app"};
constexpr ArgSpecs<2> kKill{{{"pid", ArgKind::U32}, {"tree", ArgKind::OptionalBoolean}}};
constexpr ArgSpecs<2> kPriority{{{"pid", ArgKind::U32}, {"level", ArgKind::Text}}};
constexpr ArgSpecs<1> kRun{{{"cmd", ArgKind::OsText}}};

constexpr CommandEntry kCommands[] = {
    {"sysmon_processes", Runs::Main, unbuilt_command<Slot, kNoArgs, kMonitor>},
    {"sysmon_kill", Runs::Main, unbuilt_command<Slot, kKill, kMonitor>},
    {"sysmon_priority", Runs::Main, unbuilt_command<void, kPriority, kMonitor>},
    {"sysmon_run", Runs::Main, unbuilt_command<void, kRun, kMonitor>},
    {"sysmon_app_windows", Runs::Main, unbuilt_command<void, kNoArgs, kMonitor>},
    {"sysmon_gpus", Runs::Main, unbuilt_command<Slot, kNoArgs, kMonitor>},
    {"sysmon_services", Runs::Main, unbuilt_command<void, kNoArgs, kMonitor>},
    {"sysmon_startup", Runs::Main, unbuilt_command<void, kNoArgs, kMonitor>},
    {"sysmon_snapshot", Runs::Main, unbuilt_command<Slot, kNoArgs, kMonitor>},
};

}  // namespace

std::span<CommandEntry const> system_monitor_commands() { return kCommands; }

}  // namespace zelvo::shell
