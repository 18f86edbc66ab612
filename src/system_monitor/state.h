#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "base/guarded.h"
#include "system-monitor/system_monitor.h"

namespace zelvo::system_monitor {

// The monitor's picture of the system; registered only in the system-monitor build.
struct SystemMonitorState {
    SystemPicture system;
    // Found once, when the state is built; later volumes and interfaces are not shown.
    std::vector<DiskEntry> disks;
    std::map<std::string, NetworkInterface> networks;
    std::chrono::steady_clock::time_point last_snapshot{};
};
using SystemMonitorSlot = Guarded<SystemMonitorState>;

// Two full refreshes in a row, so the first figures a page sees measure an
// interval; then the interfaces, the volumes and the current instant.
SystemMonitorState initial_state();

inline constexpr char kPanelNeedle[] = "app/system-monitor";

}  // namespace zelvo::system_monitor
