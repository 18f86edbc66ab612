#pragma once

#include "base/guarded.h"

namespace zelvo::system_monitor {

// The sampler's picture of the system; registered only in the system-monitor build.
struct SystemMonitorState {};
using SystemMonitorSlot = Guarded<SystemMonitorState>;

inline constexpr char kPanelNeedle[] = "app/system-monitor";

}  // namespace zelvo::system_monitor
