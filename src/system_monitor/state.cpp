/*
 * Builds the monitor's first state; `last_snapshot` is set last, so the first interval starts
 * after the interfaces and volumes were read.
 */
#include "src/system_monitor/state.h"

#include "system-monitor/system_monitor.h"

namespace zelvo::system_monitor {

SystemMonitorState initial_state() {
    SystemMonitorState state;
    refresh_everything(state.system);
    refresh_everything(state.system);
    state.networks = read_network_interfaces();
    state.disks = read_volumes();
    state.last_snapshot = std::chrono::steady_clock::now();
    return state;
}

}  // namespace zelvo::system_monitor
