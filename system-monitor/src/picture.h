// The system-information layer's picture of the machine: CPUs, memory and the
// process table, as the system-monitor commands read and refresh it.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::system_monitor {

enum class ProcessStatus {
    Idle,
    Running,
    Sleeping,
    Stopped,
    Zombie,
    Tracing,
    Dead,
    Waking,
    Parked,
    WakeKill,
    LockBlocked,
    UninterruptibleDiskSleep,
    Unknown,
};

// The name a page sees: "running", "sleeping", "stopped", "zombie", "dead" or "other".
std::string_view status_name(ProcessStatus status);

struct ProcessEntry {
    std::uint32_t pid = 0;
    std::optional<std::uint32_t> parent;
    std::string name;
    std::optional<std::string> exe;
    std::vector<std::string> cmd;
    ProcessStatus status = ProcessStatus::Unknown;
    std::uint64_t start_time = 0;  // Unix seconds
    std::uint64_t run_time = 0;    // seconds
    float cpu = 0;                 // percent of one CPU since the previous refresh
    std::uint64_t memory = 0;
    std::uint64_t virtual_memory = 0;
    std::uint64_t read_total = 0, written_total = 0;
    std::uint64_t read_before = 0, written_before = 0;
    // The owning account as the system writes it: the user id in decimal
    // on Linux, the security identifier ("S-1-5-21-...") on Windows.
    std::optional<std::string> owner;

    // Tells one process from a later one that got the same id: the start as
    // the system reports it, clock ticks after boot on Linux, the creation
    // time in 100 ns units on Windows. A child never starts before its parent.
    std::uint64_t start_ticks = 0;
    std::uint64_t cpu_ticks = 0;  // user and system time so far, in the same unit
};

struct CpuEntry {
    float usage = 0;  // percent
    std::uint64_t mhz = 0;
    std::string brand;
};

struct MemoryFigures {
    std::uint64_t total = 0, available = 0, swap_total = 0, swap_used = 0;
};

// Busy and total time of a CPU so far (jiffies on Linux, 100 ns on Windows),
// kept to measure usage between refreshes.
struct CpuTimes {
    std::uint64_t busy = 0, total = 0;
};

struct SystemPicture {
    CpuEntry whole;
    std::vector<CpuEntry> cpus;
    std::optional<std::size_t> physical_cores;
    MemoryFigures memory;
    std::map<std::uint32_t, ProcessEntry> processes;

    CpuTimes whole_times;
    std::vector<CpuTimes> cpu_times;
    std::optional<std::chrono::steady_clock::time_point> processes_read_at;
};

struct DiskEntry {
    std::string name, mount, fs;
    std::string kind;  // "HDD", "SSD" or "Unknown(<n>)"
    std::uint64_t total = 0, free = 0;
    bool removable = false;
};

struct InterfaceCounters {
    std::uint64_t rx = 0, tx = 0, rx_packets = 0, tx_packets = 0, rx_errors = 0, tx_errors = 0;
};

struct NetworkInterface {
    std::uint64_t id = 0;  // the system's key to read it again, where it has one (Windows: the LUID)
    InterfaceCounters now, before;
    bool is_virtual = false;  // as the system classes it; the name rule adds to it
};

struct Sensor {
    std::string label;
    std::optional<float> celsius;
    std::optional<float> critical;
};

struct OsFacts {
    std::string name;
    std::string version;
    std::optional<std::string> long_name, kernel, host, arch;
    std::uint64_t uptime = 0;  // seconds
    std::uint64_t boot = 0;    // Unix seconds
};

}  // namespace zelvo::system_monitor
