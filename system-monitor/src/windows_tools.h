// What the Windows side asks of PowerShell, taskkill and cmd: the argument
// lists, and readers of what they print. Plain child programs, so the same
// code runs against fake programs in tests on any system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "system-monitor/src/gpus.h"
#include "system-monitor/src/processes.h"
#include "system-monitor/src/run_hidden.h"

namespace zelvo::system_monitor::windows {

std::string const& services_script();
std::string const& startup_script();
std::string const& app_windows_script();
std::string priority_script(std::uint32_t pid, PriorityClass priority);

// The JSON value PowerShell printed, or [] when there is none.
nlohmann::json parse_listing(std::string_view output);
// Ids from ConvertTo-Json: an array of them, or one bare number.
std::vector<std::uint32_t> parse_window_pids(std::string_view output);

// Words of a Windows command line, by the rules programs use to read theirs.
std::vector<std::string> split_command_line(std::string_view command);
// cmd's arguments to start `command`: program and parameters apart, after
// the empty window title that start expects.
std::vector<std::string> start_arguments(std::string_view command);

nlohmann::json services();
nlohmann::json startup_items();
std::vector<std::uint32_t> app_window_pids();
Result<void> set_priority(std::uint32_t pid, PriorityClass priority);
bool end_process(std::uint32_t pid);
Result<void> run_command_line(std::string_view command);

// The GPU counters and video controllers through PowerShell, merged into the
// NVIDIA tool's rows and loads; output that is not JSON adds nothing.
void collect_gpus(std::vector<nlohmann::json>& rows, ProcessLoads& loads, std::uint64_t total_memory);

}  // namespace zelvo::system_monitor::windows
