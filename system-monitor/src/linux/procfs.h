// Readers of /proc and /sys. Every reader takes the folders it reads, so tests
// run on small fixture trees.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system-monitor/src/picture.h"

namespace zelvo::system_monitor {

struct ProcFolders {
    std::filesystem::path proc = "/proc";
    std::filesystem::path sys = "/sys";
    long ticks_per_second;
    long page_size;

    ProcFolders();  // this machine's clock tick and page size
    ProcFolders(std::filesystem::path proc, std::filesystem::path sys, long ticks, long page)
        : proc(std::move(proc)), sys(std::move(sys)), ticks_per_second(ticks), page_size(page) {}
};

// The fields of /proc/<pid>/stat that the table uses.
struct StatFields {
    std::uint32_t pid = 0;
    std::string comm;
    char state = '?';
    std::uint32_t ppid = 0;
    std::uint64_t utime = 0, stime = 0, starttime = 0, vsize = 0;
};

// The name sits in parentheses and may itself hold spaces and ")", so it ends
// at the last ")" of the line.
std::optional<StatFields> parse_stat(std::string_view text);
ProcessStatus status_from_letter(char letter);
// The effective user id from /proc/<pid>/status.
std::optional<std::uint32_t> parse_owner(std::string_view status_text);
struct IoTotals {
    std::uint64_t read = 0, written = 0;
};
std::optional<IoTotals> parse_io(std::string_view text);
// NUL-separated items; a trailing NUL ends the last one.
std::vector<std::string> parse_cmdline(std::string_view bytes);
MemoryFigures parse_meminfo(std::string_view text);

enum class Detail {
    Figures,  // status, times, memory, disk counters; the rest only for processes new to the table
    Full,     // everything of every process
};

// Renews the table from <proc>/<pid>/..., dropping processes that ended; a
// process whose start changed under the same id counts as new. CPU use is
// measured against the previous refresh at `now`.
void refresh_processes(SystemPicture& picture, ProcFolders const& folders, Detail detail,
                       std::chrono::steady_clock::time_point now);

// The start of the process now holding `pid`, in clock ticks after boot.
std::optional<std::uint64_t> read_start_ticks(ProcFolders const& folders, std::uint32_t pid);

// Usage of the whole machine and of every logical CPU since the previous call.
void refresh_cpu_usage(SystemPicture& picture, ProcFolders const& folders);
// Brand text and frequency of every logical CPU.
void read_cpu_details(SystemPicture& picture, ProcFolders const& folders);
void refresh_memory(SystemPicture& picture, ProcFolders const& folders);

}  // namespace zelvo::system_monitor
