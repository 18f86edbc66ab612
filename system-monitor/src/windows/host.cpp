// The Windows side: Toolhelp and the process's own queries, the memory and
// performance figures, the drives, IP Helper's interface table, the
// CurrentVersion values and the thermal zone of the management interface;
// PowerShell, taskkill and cmd where the system's tools are the way
// (windows_tools.h).
#include "system-monitor/src/host.h"

#include <windows.h>

#include <chrono>

#include "base/windows/unique_handle.h"
#include "system-monitor/src/windows/machine.h"
#include "system-monitor/src/windows/process_table.h"
#include "system-monitor/src/windows/thermal.h"
#include "system-monitor/src/windows_tools.h"

namespace zelvo::system_monitor {
namespace {

constexpr wchar_t kCurrentVersion[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

}  // namespace

std::uint32_t own_pid() { return GetCurrentProcessId(); }

void refresh_everything(SystemPicture& picture) {
    refresh_memory(picture);
    refresh_cpu_usage(picture);
    read_cpu_details(picture);
    refresh_processes(picture, Detail::Full, std::chrono::steady_clock::now());
}

void refresh_process_table(SystemPicture& picture) {
    refresh_processes(picture, Detail::Figures, std::chrono::steady_clock::now());
}

std::vector<UserAccount> user_accounts() { return local_accounts(); }

std::vector<DiskEntry> read_volumes() { return read_drives(); }

std::map<std::string, NetworkInterface> read_network_interfaces() { return read_interfaces(); }

void refresh_usage(SystemPicture& picture) {
    refresh_cpu_usage(picture);
    refresh_memory(picture);
}

void refresh_network_counters(std::map<std::string, NetworkInterface>& table) { refresh_interfaces(table); }

void refresh_free_space(std::vector<DiskEntry>& disks) {
    for (auto& d : disks) {
        if (d.total == 0)
            continue;
        if (auto free = free_bytes(d.mount))
            d.free = *free;
    }
}

std::vector<Sensor> read_temperatures() { return read_thermal_zone(); }

// Windows keeps no load averages.
std::array<double, 3> load_averages() { return {0, 0, 0}; }

OsFacts os_facts() {
    auto const now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return read_os_facts(HKEY_LOCAL_MACHINE, kCurrentVersion, now.count());
}

void collect_system_gpus(std::vector<nlohmann::json>& rows, std::map<std::string, double>& loads,
                         std::uint64_t total_memory) {
    windows::collect_gpus(rows, loads, total_memory);
}

bool end_process(EndTarget const& target) {
    if (!target.start_ticks)
        return false;
    // While we hold a handle to the process its id cannot go to another,
    // so the creation time read through it tells whether this is still the
    // process the table saw, up to taskkill's end.
    win::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, target.pid));
    if (!process || creation_time(process.get()) != target.start_ticks ||
        WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT)
        return false;
    return windows::end_process(target.pid);
}

Result<void> set_priority(std::uint32_t pid, PriorityClass priority) { return windows::set_priority(pid, priority); }

nlohmann::json list_services() { return windows::services(); }

nlohmann::json list_startup_items() { return windows::startup_items(); }

std::vector<std::uint32_t> app_window_pids() { return windows::app_window_pids(); }

Result<void> run_command_line(std::string_view command) { return windows::run_command_line(command); }

}  // namespace zelvo::system_monitor
