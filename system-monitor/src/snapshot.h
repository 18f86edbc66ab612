// The parts of the system snapshot, built from the state. Pure.
#pragma once

#include <array>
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

}  // namespace zelvo::system_monitor
