// The process table on Windows: Toolhelp for the ids, parents and names, then
// each process opened for its times, memory, I/O counters, executable,
// command line and owner. Windows-only.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "system-monitor/src/picture.h"
#include "system-monitor/src/processes.h"

namespace zelvo::system_monitor {

enum class Detail {
    Figures,  // times, memory, I/O counters; the rest only for processes new to the table
    Full,     // everything of every process
};

// Renews the table, dropping processes that ended; a process whose creation
// time changed under the same id counts as new. CPU use is measured against
// the previous refresh at `now`.
void refresh_processes(SystemPicture& picture, Detail detail, std::chrono::steady_clock::time_point now);

// The creation time (100 ns units since 1601) of the process `process` is.
std::optional<std::uint64_t> creation_time(HANDLE process);

// The command line of a process opened with at least
// PROCESS_QUERY_LIMITED_INFORMATION (and PROCESS_VM_READ where the system
// has no direct query for it), as the system keeps it.
std::optional<std::wstring> command_line(HANDLE process);

// The security identifier of the user the process runs as, as text.
std::optional<std::string> owner_sid(HANDLE process);

// The local user accounts with their security identifiers.
std::vector<UserAccount> local_accounts();

// Unix seconds of a FILETIME count; 0 before 1970.
std::uint64_t unix_seconds(std::uint64_t filetime);

}  // namespace zelvo::system_monitor
