// Readers of the machine's volumes, network interfaces, sensors and facts
// from /proc and /sys. Every reader takes the folders it reads.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system-monitor/src/linux/procfs.h"
#include "system-monitor/src/picture.h"

namespace zelvo::system_monitor {

struct MountLine {
    std::uint32_t major = 0, minor = 0;
    std::string mount, fs, source;
};
// One line of /proc/self/mountinfo; octal escapes (\040) decoded.
std::optional<MountLine> parse_mountinfo_line(std::string_view line);

struct Space {
    std::uint64_t total = 0, free = 0;  // free: all of it, reserved blocks included
};
using SpaceReader = std::function<std::optional<Space>(std::filesystem::path const&)>;
std::optional<Space> volume_space(std::filesystem::path const& mount);  // statvfs

// The block-device volumes, each mount point once, with the rotational flag
// and removable flag of the disk they sit on.
std::vector<DiskEntry> read_disks(ProcFolders const& folders, SpaceReader const& space = volume_space);

// Every interface of <sys>/class/net with its counters.
std::map<std::string, NetworkInterface> read_interfaces(ProcFolders const& folders);
// Shifts the counters: the fresh totals become current, the current ones previous.
// An interface that cannot be read keeps both.
void refresh_interfaces(std::map<std::string, NetworkInterface>& table, ProcFolders const& folders);

// <sys>/class/thermal zones: the type as label, the critical trip point if any.
std::vector<Sensor> read_sensors(ProcFolders const& folders);
// The 1, 5 and 15 minute load averages; 0 each when unreadable.
std::array<double, 3> read_load(ProcFolders const& folders);

// KEY=value lines, values unquoted.
std::map<std::string, std::string> parse_os_release(std::string_view text);
// Distinct (physical id, core id) pairs; none when the listing lacks them.
std::optional<std::size_t> parse_physical_cores(std::string_view cpuinfo);
// The distribution from `os_release`, the kernel and host from the system,
// uptime from <proc>/uptime and the boot time from it and `now_unix`.
OsFacts read_os_facts(ProcFolders const& folders, std::filesystem::path const& os_release, std::int64_t now_unix);

}  // namespace zelvo::system_monitor
