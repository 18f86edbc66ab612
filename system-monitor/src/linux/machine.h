// Readers of the machine's volumes, network interfaces, sensors and facts
// from /proc and /sys. Every reader takes the folders it reads.
#pragma once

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

}  // namespace zelvo::system_monitor
