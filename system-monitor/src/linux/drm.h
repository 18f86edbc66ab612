// Graphics adapters as the kernel's DRM drivers show them under
// <sys>/class/drm/card*/device.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "system-monitor/src/linux/procfs.h"

namespace zelvo::system_monitor {

// One row per card not already listed by the NVIDIA tool (same PCI address),
// with what its driver tells: load, memory, temperature.
void add_drm_adapters(std::vector<nlohmann::json>& rows, ProcFolders const& folders, std::uint64_t total_memory);

}  // namespace zelvo::system_monitor
