// The machine on Windows: CPU times and details, memory and commit, the
// drives, the interface table of IP Helper, and the facts of the system.
// Windows-only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "system-monitor/src/picture.h"

namespace zelvo::system_monitor {

// Usage of the whole machine and of every logical CPU since the previous call.
void refresh_cpu_usage(SystemPicture& picture);
// Brand text and frequency of every logical CPU, and the physical cores.
void read_cpu_details(SystemPicture& picture);
void refresh_memory(SystemPicture& picture);

// Busy share of the time between two readings, in percent; 0 when no time passed.
float usage_between(CpuTimes& before, CpuTimes now);

// The fixed and removable drives that have a volume, by mount point ("C:\").
std::vector<DiskEntry> read_drives();
// All the free bytes of the volume at `mount`, quotas not subtracted.
std::optional<std::uint64_t> free_bytes(std::string const& mount);

// Every interface of the system's table, by its name ("Ethernet", "Wi-Fi").
std::map<std::string, NetworkInterface> read_interfaces();
// Shifts the counters: the fresh totals become current, the current ones
// previous. An interface that cannot be read keeps both.
void refresh_interfaces(std::map<std::string, NetworkInterface>& table);

// The CurrentVersion values are read under `root`\`key`; the rest from the system.
OsFacts read_os_facts(HKEY root, std::wstring const& key, std::int64_t now_unix);

}  // namespace zelvo::system_monitor
