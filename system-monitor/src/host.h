// The seam to the operating system: what the system-monitor commands ask of
// the machine. One side per OS (linux/, windows/); CMake picks it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "system-monitor/src/picture.h"
#include "system-monitor/src/processes.h"

namespace zelvo::system_monitor {

std::uint32_t own_pid();

// Every process with all its details, CPU usage and frequency, memory and swap.
void refresh_everything(SystemPicture& picture);
// CPU use, memory and disk counters of every process; command line, owner
// and executable only of processes new to the table.
void refresh_process_table(SystemPicture& picture);
std::vector<UserAccount> user_accounts();

// The computer's volumes with their space, and the network interfaces with
// their counters, as found now.
std::vector<DiskEntry> read_volumes();
std::map<std::string, NetworkInterface> read_network_interfaces();

// For the snapshot: CPU usage (not the frequency), memory and swap; the
// interfaces' counters; the free space of volumes of known size.
void refresh_usage(SystemPicture& picture);
void refresh_network_counters(std::map<std::string, NetworkInterface>& table);
void refresh_free_space(std::vector<DiskEntry>& disks);
std::vector<Sensor> read_temperatures();
std::array<double, 3> load_averages();
OsFacts os_facts();

// Adds the system's own graphics adapters to the NVIDIA tool's rows, and
// their per-process loads where the system tells them.
void collect_system_gpus(std::vector<nlohmann::json>& rows, std::map<std::string, double>& loads,
                         std::uint64_t total_memory);

// Ends the target when it is still the process the table saw; true when ended.
bool end_process(EndTarget const& target);

// Fails with the text the page gets.
Result<void> set_priority(std::uint32_t pid, PriorityClass priority);

// The installed services and the programs started at sign-in, each as a
// JSON value for the page; an empty array when the system has none to tell.
nlohmann::json list_services();
nlohmann::json list_startup_items();

// The processes that own a top-level window.
std::vector<std::uint32_t> app_window_pids();

// Starts the trimmed, non-empty command line without waiting; fails with the
// text the page gets.
Result<void> run_command_line(std::string_view command);

}  // namespace zelvo::system_monitor
