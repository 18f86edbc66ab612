// The Linux side: /proc and /sys, signals through process descriptors,
// setpriority, systemd and the XDG autostart folders.
#include "system-monitor/src/host.h"

#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/linux/unique_fd.h"
#include "base/process.h"
#include "system-monitor/src/linux/autostart.h"
#include "system-monitor/src/linux/drm.h"
#include "system-monitor/src/linux/machine.h"
#include "system-monitor/src/linux/procfs.h"
#include "system-monitor/src/linux/run.h"
#include "system-monitor/src/linux/services.h"

namespace zelvo::system_monitor {
namespace {

constexpr char kMoreRights[] = "could not change the priority (more rights needed)";
// A killed process is gone within milliseconds unless it is stuck in the kernel.
constexpr int kEndWaitMs = 1000;

ProcFolders const& folders() {
    static ProcFolders const f;
    return f;
}

}  // namespace

std::uint32_t own_pid() { return static_cast<std::uint32_t>(::getpid()); }

void refresh_everything(SystemPicture& picture) {
    refresh_memory(picture, folders());
    refresh_cpu_usage(picture, folders());
    read_cpu_details(picture, folders());
    refresh_processes(picture, folders(), Detail::Full, std::chrono::steady_clock::now());
}

void refresh_process_table(SystemPicture& picture) {
    refresh_processes(picture, folders(), Detail::Figures, std::chrono::steady_clock::now());
}

std::vector<UserAccount> user_accounts() {
    std::vector<UserAccount> users;
    ::setpwent();
    while (passwd const* pw = ::getpwent())
        users.push_back({pw->pw_name, std::to_string(pw->pw_uid)});
    ::endpwent();
    return users;
}

std::vector<DiskEntry> read_volumes() { return read_disks(folders()); }

std::map<std::string, NetworkInterface> read_network_interfaces() { return read_interfaces(folders()); }

void refresh_usage(SystemPicture& picture) {
    refresh_cpu_usage(picture, folders());
    refresh_memory(picture, folders());
}

void refresh_network_counters(std::map<std::string, NetworkInterface>& table) { refresh_interfaces(table, folders()); }

void refresh_free_space(std::vector<DiskEntry>& disks) {
    for (auto& d : disks) {
        if (d.total == 0)
            continue;
        if (auto space = volume_space(d.mount))
            d.free = space->free;
    }
}

std::vector<Sensor> read_temperatures() { return read_sensors(folders()); }

std::array<double, 3> load_averages() { return read_load(folders()); }

OsFacts os_facts() {
    std::error_code ec;
    std::filesystem::path release = "/etc/os-release";
    if (!std::filesystem::exists(release, ec))
        release = "/usr/lib/os-release";
    auto const now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return read_os_facts(folders(), release, now.count());
}

void collect_system_gpus(std::vector<nlohmann::json>& rows, std::map<std::string, double>&,
                         std::uint64_t total_memory) {
    // The kernel keeps no per-process GPU figures of its own to read here.
    // Folders of its own: the sampler thread may still run while statics go at exit.
    ProcFolders const here;
    add_drm_adapters(rows, here, total_memory);
}

bool end_process(EndTarget const& target) {
    if (!target.start_ticks)
        return false;
    // The descriptor pins the process it was opened for; if the id was
    // reused before it was opened, the start time read after tells.
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, target.pid, 0)));
    if (!pidfd)
        return false;
    if (read_start_ticks(folders(), target.pid) != target.start_ticks)
        return false;
    if (::syscall(SYS_pidfd_send_signal, pidfd.get(), SIGKILL, nullptr, 0) != 0)
        return false;
    // Kernel threads take the signal and go on; only an exit counts as ended.
    pollfd exited{pidfd.get(), POLLIN, 0};
    return ::poll(&exited, 1, kEndWaitMs) > 0;
}

Result<void> set_priority(std::uint32_t pid, PriorityClass priority) {
    // Linux keeps a nice value per thread: set it on each.
    std::error_code ec;
    auto const tasks = folders().proc / std::to_string(pid) / "task";
    bool changed = false;
    for (auto it = std::filesystem::directory_iterator(tasks, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        char* end = nullptr;
        std::string const name = it->path().filename().string();
        long tid = std::strtol(name.c_str(), &end, 10);
        if (name.empty() || *end != '\0')
            continue;
        if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice_value(priority)) == 0) {
            changed = true;
        } else if (errno != ESRCH) {
            return fail("rights", kMoreRights);
        }
    }
    if (!changed)
        return fail("rights", kMoreRights);
    return {};
}

nlohmann::json list_services() { return read_services(); }

nlohmann::json list_startup_items() { return startup_items(autostart_folders()); }

Result<void> run_command_line(std::string_view command) {
    ZELVO_TRY(words, command_words(command));
    if (words.empty())
        return fail("empty", "empty");
    auto started = process::start_detached(start_command(std::move(words)));
    if (!started)
        return fail(started.error());
    return {};
}

}  // namespace zelvo::system_monitor
