/*
 * Rebuilds the process table from a system snapshot, filling each entry through a handle to its
 * process. refresh_processes builds a new map and moves an old entry into it when the PID and
 * creation time show the same process, so CPU and I/O differences have an earlier reading to start
 * from; then it replaces the old map. A process that cannot be opened or queried stays listed and
 * lacks only the figures concerned. local_accounts and owner_sid produce SIDs in the same text
 * form, so an owner can be matched to an account.
 */
#include "system-monitor/src/windows/process_table.h"

#include <windows.h>
#include <winternl.h>

#include <lm.h>
#include <psapi.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <cstddef>
#include <map>
#include <utility>

#include "base/windows/unique_handle.h"
#include "base/windows/utf16.h"
#include "system-monitor/src/windows_tools.h"

namespace zelvo::system_monitor {
namespace {

using win::narrow;
using win::UniqueHandle;

// FILETIME counts steps of 100 nanoseconds from 1601; this is its value at the start of 1970,
// where Unix time begins.
constexpr std::uint64_t kUnixEpochAsFiletime = 116444736000000000ull;
constexpr std::uint64_t kFiletimePerSecond = 10'000'000;

// Windows 8.1 and later answer a process's command line directly, with no
// more than the right to query it; older systems (and wine) only through
// its memory.
constexpr auto kProcessCommandLineInformation = static_cast<PROCESSINFOCLASS>(60);
// Either status can mean that the buffer was too short, and command_line_by_query then grows it
// and asks again.
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
constexpr NTSTATUS kBufferTooSmall = static_cast<NTSTATUS>(0xC0000023L);

std::uint64_t filetime_count(FILETIME const& t) {
    return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

std::uint64_t filetime_now() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return filetime_count(now);
}

struct Listed {
    std::uint32_t pid = 0, parent = 0;
    std::wstring name;
};

std::vector<Listed> listed_processes() {
    std::vector<Listed> out;
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return out;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        out.push_back({entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile});
    return out;
}

// Reading another process's memory needs a right the figures do not; a
// process that refuses it still gives them.
UniqueHandle open_for_reading(std::uint32_t pid) {
    if (HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, pid))
        return UniqueHandle(h);
    // A handle from here lacks the memory right, so command_line_from_memory gives nullopt for it.
    return UniqueHandle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
}

// Both are in FILETIME steps. `busy` adds up the kernel and user time of all threads, so on
// several CPUs it can grow faster than the clock.
struct Times {
    std::uint64_t created = 0, busy = 0;
};

std::optional<Times> times_of(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return std::nullopt;
    return Times{filetime_count(created), filetime_count(kernel) + filetime_count(user)};
}

std::optional<std::string> executable_of(HANDLE process) {
    std::wstring path(MAX_PATH, L'\0');
    // The buffer grows fourfold each time, so the sizes tried are 260, 1040, 4160 and 16640
    // characters.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Goes in as the capacity and comes back as the length without the terminator, so it is
        // set again for each attempt.
        DWORD size = static_cast<DWORD>(path.size());
        if (QueryFullProcessImageNameW(process, 0, path.data(), &size)) {
            path.resize(size);
            return narrow(path);
        }
        // A larger buffer cures no other error, such as a process that has ended.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return std::nullopt;
        path.resize(path.size() * 4);
    }
    return std::nullopt;
}

// A partial read counts as failure, so callers never interpret a structure or string that is only
// half filled.
bool read_exactly(HANDLE process, void const* at, void* into, std::size_t size) {
    SIZE_T got = 0;
    return ReadProcessMemory(process, at, into, size, &got) && got == size;
}

std::optional<std::wstring> command_line_by_query(HANDLE process) {
    // Pointer-aligned, for the UNICODE_STRING at its start.
    std::vector<ULONG_PTR> buffer(512);
    for (int attempt = 0; attempt < 3; ++attempt) {
        ULONG const bytes = static_cast<ULONG>(buffer.size() * sizeof(ULONG_PTR));
        ULONG needed = 0;
        NTSTATUS status = NtQueryInformationProcess(process, kProcessCommandLineInformation, buffer.data(), bytes, &needed);
        // Asking again makes sense only if the system wants more than it was given; otherwise the
        // status falls through to the failure below.
        if ((status == kInfoLengthMismatch || status == kBufferTooSmall) && needed > bytes) {
            buffer.resize(needed / sizeof(ULONG_PTR) + 1);
            continue;
        }
        if (!NT_SUCCESS(status))
            return std::nullopt;
        // The structure's Buffer points at text in this same allocation, so the string is copied
        // out before the vector goes. Length is in bytes and the text is not taken to be
        // null-terminated: 20 bytes are 10 characters.
        auto const* line = reinterpret_cast<UNICODE_STRING const*>(buffer.data());
        return std::wstring(line->Buffer, line->Length / sizeof(wchar_t));
    }
    return std::nullopt;
}

// Follows the chain from the PEB to the process parameters to the text. Each address belongs to
// the other process and must go through read_exactly, never be dereferenced here.
std::optional<std::wstring> command_line_from_memory(HANDLE process) {
    PROCESS_BASIC_INFORMATION basic{};
    if (!NT_SUCCESS(NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, nullptr)) ||
        !basic.PebBaseAddress)
        return std::nullopt;
    PRTL_USER_PROCESS_PARAMETERS where = nullptr;
    auto const* peb = reinterpret_cast<char const*>(basic.PebBaseAddress);
    if (!read_exactly(process, peb + offsetof(PEB, ProcessParameters), &where, sizeof where) || !where)
        return std::nullopt;
    RTL_USER_PROCESS_PARAMETERS parameters;
    if (!read_exactly(process, where, &parameters, sizeof parameters))
        return std::nullopt;
    std::wstring line(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
    // An empty command line is a valid answer and needs no read.
    if (!line.empty() && !read_exactly(process, parameters.CommandLine.Buffer, line.data(), line.size() * sizeof(wchar_t)))
        return std::nullopt;
    return line;
}

std::optional<std::string> sid_text(PSID sid) {
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return std::nullopt;
    std::string out = narrow(text);
    // The system allocated the text, so it is released here once narrow has made its copy.
    LocalFree(text);
    return out;
}

std::optional<std::string> account_sid(std::wstring const& qualified_name) {
    DWORD sid_size = 0, domain_size = 0;
    SID_NAME_USE use;
    // The first call only asks for sizes. A SID size still at zero means the name was not
    // resolved.
    LookupAccountNameW(nullptr, qualified_name.c_str(), nullptr, &sid_size, nullptr, &domain_size, &use);
    if (sid_size == 0)
        return std::nullopt;
    std::vector<ULONG_PTR> sid(sid_size / sizeof(ULONG_PTR) + 1);
    // The second call has to be given room for the domain as well, though only the SID is used.
    std::wstring domain(domain_size + 1, L'\0');
    if (!LookupAccountNameW(nullptr, qualified_name.c_str(), sid.data(), &sid_size, domain.data(), &domain_size, &use))
        return std::nullopt;
    return sid_text(sid.data());
}

std::wstring computer_name() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    // The size goes in with room for the terminator and comes back without it. An empty result
    // makes local_accounts look names up unqualified.
    return GetComputerNameW(name, &size) ? std::wstring(name, size) : std::wstring();
}

std::vector<std::string> command_items(std::wstring const& line) {
    return windows::split_command_line(narrow(line));
}

}  // namespace

std::uint64_t unix_seconds(std::uint64_t filetime) {
    // Fractions are dropped, so 25000000 steps past the epoch give 2. Times before 1970 give 0, as
    // the unsigned subtraction would wrap.
    return filetime > kUnixEpochAsFiletime ? (filetime - kUnixEpochAsFiletime) / kFiletimePerSecond : 0;
}

// The raw count, the same value refresh_processes stores in start_ticks; with the PID it tells a
// process from a later one that reuses the number.
std::optional<std::uint64_t> creation_time(HANDLE process) {
    auto times = times_of(process);
    return times ? std::optional(times->created) : std::nullopt;
}

// Only a failed query leads to the memory read; an empty line from the query is an answer and is
// returned as it is.
std::optional<std::wstring> command_line(HANDLE process) {
    if (auto line = command_line_by_query(process))
        return line;
    return command_line_from_memory(process);
}

std::optional<std::string> owner_sid(HANDLE process) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw))
        return std::nullopt;
    UniqueHandle token(raw);
    DWORD size = 0;
    // Fails by design and reports the size, as the SID that follows TOKEN_USER varies in length.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0)
        return std::nullopt;
    std::vector<ULONG_PTR> buffer(size / sizeof(ULONG_PTR) + 1);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return std::nullopt;
    // The Sid pointer leads into `buffer`, so it is turned into text before the buffer is
    // released.
    return sid_text(reinterpret_cast<TOKEN_USER const*>(buffer.data())->User.Sid);
}

std::vector<UserAccount> local_accounts() {
    std::vector<UserAccount> users;
    // Qualified with this computer's name, so a domain account of the same
    // name is not taken for the local one.
    std::wstring const computer = computer_name();
    // Holds the place in the enumeration between rounds: it must start at 0 and be passed back
    // unchanged.
    DWORD resume = 0;
    NET_API_STATUS status = 0;
    do {
        LPBYTE buffer = nullptr;
        DWORD read = 0, total = 0;
        status = NetUserEnum(nullptr, 0, FILTER_NORMAL_ACCOUNT, &buffer, MAX_PREFERRED_LENGTH, &read, &total, &resume);
        // ERROR_MORE_DATA also delivers a batch, so its entries are taken before the next round.
        if ((status == NERR_Success || status == ERROR_MORE_DATA) && buffer) {
            auto const* entries = reinterpret_cast<USER_INFO_0 const*>(buffer);
            for (DWORD i = 0; i < read; ++i) {
                std::wstring const name = entries[i].usri0_name;
                // An account whose SID cannot be found is left out of the list.
                auto sid = account_sid(computer.empty() ? name : computer + L"\\" + name);
                if (sid)
                    users.push_back({narrow(name), std::move(*sid)});
            }
        }
        if (buffer)
            NetApiBufferFree(buffer);
    } while (status == ERROR_MORE_DATA);
    return users;
}

void refresh_processes(SystemPicture& picture, Detail detail, std::chrono::steady_clock::time_point now) {
    // Stays 0 on the first refresh, which makes every CPU figure 0, as there is no interval to
    // divide by.
    double elapsed = 0;
    if (picture.processes_read_at)
        elapsed = std::chrono::duration<double>(now - *picture.processes_read_at).count();
    // Process ages are measured on the system clock, like the creation times; `elapsed` uses the
    // steady clock, which setting the time does not disturb.
    std::uint64_t const wall = filetime_now();

    std::map<std::uint32_t, ProcessEntry> next;
    for (auto& listed : listed_processes()) {
        UniqueHandle process = open_for_reading(listed.pid);
        auto const times = process ? times_of(process.get()) : std::nullopt;
        std::string name = narrow(listed.name);

        // A process we may not open (the system's own) has no creation time
        // to tell it by; its name has to do.
        auto old = picture.processes.find(listed.pid);
        // Windows reuses PIDs, so the number alone proves nothing: PID 400 created at 5000 and PID
        // 400 created at 9000 are two processes. Without times the stored ticks must be 0 and the
        // names equal.
        bool const known = old != picture.processes.end() &&
                           old->second.start_ticks == (times ? times->created : 0) &&
                           (times || old->second.name == name);
        // This empties the old entry, so the old map is not to be read for this PID afterwards;
        // the name was compared above for that reason.
        ProcessEntry e = known ? std::move(old->second) : ProcessEntry{};
        bool const whole = !known || detail == Detail::Full;

        e.pid = listed.pid;
        e.parent = listed.parent == 0 ? std::nullopt : std::optional(listed.parent);
        e.name = std::move(name);
        // Windows keeps no run state for a process as a whole.
        e.status = ProcessStatus::Running;
        if (times) {
            e.start_ticks = times->created;
            e.start_time = unix_seconds(times->created);
            e.run_time = wall > times->created ? (wall - times->created) / kFiletimePerSecond : 0;
            // Must be worked out before cpu_ticks takes the new reading below.
            std::uint64_t const used = times->busy > e.cpu_ticks ? times->busy - e.cpu_ticks : 0;
            // 100 percent is one CPU fully used: 30000000 steps, or 3 seconds, within 2 seconds
            // give 150. The result is not divided by the number of CPUs.
            e.cpu = known && elapsed > 0 ? float(double(used) / double(kFiletimePerSecond) / elapsed * 100.0) : 0.0f;
            e.cpu_ticks = times->busy;
        }

        PROCESS_MEMORY_COUNTERS counters{};
        if (process && GetProcessMemoryInfo(process.get(), &counters, sizeof counters)) {
            e.memory = counters.WorkingSetSize;
            e.virtual_memory = counters.PagefileUsage;  // the commit charge: what the process holds of memory and page file
        }

        IO_COUNTERS io{};
        if (process && GetProcessIoCounters(process.get(), &io)) {
            // The old totals move here before they are overwritten. A process not seen before
            // starts from 0, so all its transfers so far count as new.
            e.read_before = known ? e.read_total : 0;
            e.written_before = known ? e.written_total : 0;
            e.read_total = io.ReadTransferCount;
            e.written_total = io.WriteTransferCount;
        } else {
            // Without a reading both sides are made equal, so the difference is 0 and the last
            // interval's traffic is not reported again.
            e.read_before = e.read_total;
            e.written_before = e.written_total;
        }

        // A path that could not be read is tried again on each refresh, even when `whole` is
        // false.
        if (process && (whole || !e.exe))
            e.exe = executable_of(process.get());
        // Read once when the process first appears: both stay as they were.
        if (whole) {
            auto line = process ? command_line(process.get()) : std::nullopt;
            e.cmd = line ? command_items(*line) : std::vector<std::string>{};
            e.owner = process ? owner_sid(process.get()) : std::nullopt;
        }
        next.emplace(e.pid, std::move(e));
    }
    // Only listed processes were carried over, so those that ended disappear with the old map.
    picture.processes = std::move(next);
    picture.processes_read_at = now;
}

}  // namespace zelvo::system_monitor
