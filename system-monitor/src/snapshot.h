// The parts of the system snapshot, built from the state. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "system-monitor/src/picture.h"

namespace zelvo::system_monitor {

// Seconds between two snapshots, never below a millisecond.
double elapsed_seconds(std::chrono::steady_clock::duration between);

bool virtual_by_name(std::string_view name);
// Rates over `elapsed` seconds; a counter that went back gives 0.
nlohmann::json interface_rows(std::map<std::string, NetworkInterface> const& table, double elapsed);

nlohmann::json cpu_object(SystemPicture const& picture);
nlohmann::json memory_object(MemoryFigures const& memory);
nlohmann::json disk_rows(std::vector<DiskEntry> const& disks);
nlohmann::json sensor_rows(std::vector<Sensor> const& sensors);
nlohmann::json os_object(OsFacts const& facts);

// The version texts of Windows from its CurrentVersion values: build 22000 and
// later is 11, whatever the values say.
struct WindowsVersion {
    std::string version;
    std::optional<std::string> long_name, kernel;
};
WindowsVersion windows_version(std::optional<std::string> const& build, std::optional<std::uint32_t> major,
                               std::optional<std::string> const& product);

// The processor architecture's name by the code Windows reports; none for a code it does not name.
std::optional<std::string> windows_architecture(unsigned code);

// Swap as Windows' commit figures (in pages) tell it: what the commit limit
// and the committed pages hold beyond physical memory; 0 where they do not.
struct SwapFigures {
    std::uint64_t total = 0, used = 0;
};
SwapFigures windows_swap(std::uint64_t page_size, std::uint64_t commit_limit, std::uint64_t commit_total,
                         std::uint64_t physical_total);

}  // namespace zelvo::system_monitor
