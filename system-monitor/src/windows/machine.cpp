/*
 * Reads the machine's state from Win32, the native API, the registry and IP Helper into the plain
 * types of the picture. CPU and network figures are running totals, so a rate takes two readings:
 * refresh_cpu_usage keeps the previous times in the SystemPicture, and refresh_interfaces shifts
 * the counters in the table that read_interfaces built. read_cpu_details loops over picture.cpus,
 * which is sized by refresh_cpu_usage, so that call has to come first. When a query fails, the
 * refresh functions leave the fields it would have filled as they were.
 */
#include <winsock2.h>
#include <ws2ipdef.h>

#include "system-monitor/src/windows/machine.h"

#include <iphlpapi.h>
#include <powrprof.h>
#include <psapi.h>
#include <winioctl.h>
#include <winternl.h>

#include <algorithm>

#include "base/text.h"
#include "base/windows/unique_handle.h"
#include "base/windows/utf16.h"
#include "system-monitor/src/snapshot.h"
#include "system-monitor/src/windows/registry.h"

namespace zelvo::system_monitor {
namespace {

using win::narrow;
using win::wide;

// What CallNtPowerInformation writes per logical CPU for ProcessorInformation;
// the SDK documents it but declares it in no header.
struct ProcessorPower {
    ULONG number, max_mhz, current_mhz, mhz_limit, max_idle_state, current_idle_state;
};

// The cast has to come before the shift, since shifting a 32-bit DWORD by 32 is undefined. High 1
// and low 5 give 4294967301.
std::uint64_t count_of(FILETIME const& t) { return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// Kernel time includes the idle time.
CpuTimes cpu_times(std::uint64_t idle, std::uint64_t kernel, std::uint64_t user) {
    // Idle is already inside kernel, so adding it again would count it twice. Idle 70, kernel 90
    // and user 10 give a total of 100 and a busy time of 30.
    std::uint64_t const total = kernel + user;
    return {total > idle ? total - idle : 0, total};
}

std::wstring processor_key(std::size_t index) {
    return L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\" + std::to_wstring(index);
}

std::optional<std::size_t> physical_cores() {
    DWORD bytes = 0;
    // With no buffer the call fails on purpose and only reports the size it needs.
    GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &bytes);
    if (bytes == 0)
        return std::nullopt;
    // Elements of pointer size give the alignment the entries need, and the extra one makes up for
    // the division rounding down: 100 bytes become 13 elements of 8.
    std::vector<ULONG_PTR> buffer(bytes / sizeof(ULONG_PTR) + 1);
    auto* first = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
    if (!GetLogicalProcessorInformationEx(RelationProcessorCore, first, &bytes))
        return std::nullopt;
    std::size_t cores = 0;
    // Entries differ in length, so the walk goes by each entry's own Size and not by array index.
    for (DWORD at = 0; at < bytes;) {
        auto const* entry = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX const*>(
            reinterpret_cast<char const*>(first) + at);
        // A size of zero would keep the loop at the same place forever.
        if (entry->Size == 0)
            break;
        // There is one entry per physical core, however many logical CPUs it runs, so the
        // comparison adds 1 for each.
        cores += entry->Relationship == RelationProcessorCore;
        at += entry->Size;
    }
    return cores;
}

// "SSD" or "HDD" by whether the volume's device seeks; "Unknown(-1)" when
// the device will not say.
std::string drive_kind(std::wstring const& mount) {
    // "C:\" becomes "\\.\C:". With the trailing backslash the path would name the root directory,
    // not the volume.
    std::wstring const device = L"\\\\.\\" + mount.substr(0, 2);
    // Zero access is enough to ask for device properties and needs no administrator. Both share
    // modes are given because other programs hold files open on the volume.
    win::UniqueHandle volume(CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         0, nullptr));
    if (!volume)
        return "Unknown(-1)";
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceSeekPenaltyProperty;
    query.QueryType = PropertyStandardQuery;
    DEVICE_SEEK_PENALTY_DESCRIPTOR seek{};
    DWORD returned = 0;
    // A short answer counts as a refusal: the zeroed descriptor would otherwise read as "no seek
    // penalty" and report an SSD.
    if (!DeviceIoControl(volume.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &seek, sizeof seek,
                         &returned, nullptr) ||
        returned < sizeof seek)
        return "Unknown(-1)";
    return seek.IncursSeekPenalty ? "HDD" : "SSD";
}

// The values are matched to the fields of InterfaceCounters by position: bytes, packets, errors,
// each in then out. Packets are the unicast and non-unicast ones together.
InterfaceCounters counters_of(MIB_IF_ROW2 const& row) {
    return {row.InOctets,
            row.OutOctets,
            row.InUcastPkts + row.InNUcastPkts,
            row.OutUcastPkts + row.OutNUcastPkts,
            row.InErrors,
            row.OutErrors};
}

}  // namespace

// `before` is both input and output: it takes the new reading, so the next call measures from
// here. From busy 30 of 100 to busy 50 of 200 is 20 of 100, or 20 percent. A counter that went
// backwards counts as no change, as the unsigned subtraction would wrap, and busy is capped at
// total to stay within 100.
float usage_between(CpuTimes& before, CpuTimes now) {
    std::uint64_t const total = now.total > before.total ? now.total - before.total : 0;
    std::uint64_t const busy = now.busy > before.busy ? now.busy - before.busy : 0;
    before = now;
    return total == 0 ? 0.0f : float(double(std::min(busy, total)) / double(total) * 100.0);
}

void refresh_cpu_usage(SystemPicture& picture) {
    FILETIME idle, kernel, user;
    if (GetSystemTimes(&idle, &kernel, &user))
        picture.whole.usage = usage_between(picture.whole_times, cpu_times(count_of(idle), count_of(kernel), count_of(user)));

    // The CPUs of this program's processor group: all of them but on
    // machines of more than 64.
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    std::vector<SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION> each(info.dwNumberOfProcessors);
    ULONG bytes = 0;
    if (!NT_SUCCESS(NtQuerySystemInformation(SystemProcessorPerformanceInformation, each.data(),
                                             static_cast<ULONG>(each.size() * sizeof each[0]), &bytes)))
        return;
    // Only the entries the system filled in are kept, so no CPU is made up from zeros.
    each.resize(std::min<std::size_t>(each.size(), bytes / sizeof each[0]));
    // The two lists share an index: cpu_times[i] holds the previous reading of cpus[i]. Resizing
    // keeps the readings of the CPUs that remain.
    picture.cpus.resize(each.size());
    picture.cpu_times.resize(each.size());
    for (std::size_t i = 0; i < each.size(); ++i) {
        auto const& c = each[i];
        picture.cpus[i].usage =
            usage_between(picture.cpu_times[i], cpu_times(std::uint64_t(c.IdleTime.QuadPart),
                                                         std::uint64_t(c.KernelTime.QuadPart),
                                                         std::uint64_t(c.UserTime.QuadPart)));
    }
}

void read_cpu_details(SystemPicture& picture) {
    picture.physical_cores = physical_cores();
    std::vector<ProcessorPower> power(picture.cpus.size());
    // With no CPUs listed the call is skipped. `powered` guards each later read of `power`, whose
    // entries are zeros when the call fails.
    bool const powered = !power.empty() &&
                         CallNtPowerInformation(ProcessorInformation, nullptr, 0, power.data(),
                                                static_cast<ULONG>(power.size() * sizeof power[0])) == 0;
    for (std::size_t i = 0; i < picture.cpus.size(); ++i) {
        auto& cpu = picture.cpus[i];
        // Some firmware pads the brand with spaces.
        cpu.brand = std::string(text::trim(registry_text(HKEY_LOCAL_MACHINE, processor_key(i), L"ProcessorNameString")
                                               .value_or("")));
        cpu.mhz = powered ? power[i].current_mhz : 0;
        // Where the power information has no figure, the rated speed.
        if (cpu.mhz == 0)
            cpu.mhz = registry_number(HKEY_LOCAL_MACHINE, processor_key(i), L"~MHz").value_or(0);
    }
}

void refresh_memory(SystemPicture& picture) {
    MEMORYSTATUSEX status{};
    // The call fails unless the structure's size is set first.
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) {
        picture.memory.total = status.ullTotalPhys;
        picture.memory.available = status.ullAvailPhys;
    }
    PERFORMANCE_INFORMATION performance{};
    if (GetPerformanceInfo(&performance, sizeof performance)) {
        // The commit and physical figures are counts of pages, not bytes, so the page size goes
        // along with them.
        auto swap = windows_swap(performance.PageSize, performance.CommitLimit, performance.CommitTotal,
                                 performance.PhysicalTotal);
        picture.memory.swap_total = swap.total;
        picture.memory.swap_used = swap.used;
    }
}

std::vector<DiskEntry> read_drives() {
    std::vector<DiskEntry> disks;
    std::wstring names(512, L'\0');
    DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(names.size()), names.data());
    // A result above the buffer size is the size needed; otherwise it is the length written,
    // without the final terminator.
    if (length > names.size()) {
        names.resize(length);
        length = GetLogicalDriveStringsW(static_cast<DWORD>(names.size()), names.data());
    }
    // The minimum covers a list that grew again between the two calls. A failed call returns 0 and
    // leaves no names to walk.
    names.resize(std::min<std::size_t>(length, names.size()));
    // The names lie end to end, each closed by a null: for "C:\" and "D:\" the starts are 0 and 4,
    // the ends 3 and 7.
    for (std::size_t at = 0; at < names.size();) {
        std::size_t end = names.find(L'\0', at);
        if (end == std::wstring::npos)
            end = names.size();
        std::wstring const mount = names.substr(at, end - at);
        at = end + 1;
        if (mount.empty())
            continue;
        UINT const type = GetDriveTypeW(mount.c_str());
        // Network shares, optical drives and RAM disks are not the computer's volumes.
        if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE)
            continue;
        wchar_t label[MAX_PATH + 1] = L"";
        wchar_t file_system[MAX_PATH + 1] = L"";
        // A card reader with no card in it has no volume.
        if (!GetVolumeInformationW(mount.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, file_system,
                                   MAX_PATH + 1))
            continue;
        DiskEntry d;
        d.name = narrow(label);
        d.mount = narrow(mount);
        d.fs = narrow(file_system);
        d.kind = drive_kind(mount);
        d.removable = type == DRIVE_REMOVABLE;
        ULARGE_INTEGER available, total, free;
        // `available` is what the caller's quota allows and goes unused. If the call fails the
        // drive is still listed, without its sizes.
        if (GetDiskFreeSpaceExW(mount.c_str(), &available, &total, &free)) {
            d.total = total.QuadPart;
            d.free = free.QuadPart;
        }
        disks.push_back(std::move(d));
    }
    return disks;
}

std::optional<std::uint64_t> free_bytes(std::string const& mount) {
    ULARGE_INTEGER available, total, free;
    // Failure gives nullopt and not 0, which would read as a full volume.
    if (!GetDiskFreeSpaceExW(wide(mount).c_str(), &available, &total, &free))
        return std::nullopt;
    return free.QuadPart;
}

std::map<std::string, NetworkInterface> read_interfaces() {
    std::map<std::string, NetworkInterface> table;
    MIB_IF_TABLE2* rows = nullptr;
    if (GetIfTable2(&rows) != NO_ERROR || !rows)
        return table;
    for (ULONG i = 0; i < rows->NumEntries; ++i) {
        auto const& row = rows->Table[i];
        // The filter drivers bound to an adapter show as rows of their own,
        // named after it and counting the same traffic.
        if (row.InterfaceAndOperStatusFlags.FilterInterface)
            continue;
        NetworkInterface n;
        // refresh_interfaces finds the row by this LUID, so an adapter renamed later is still
        // read, under its old name in the table.
        n.id = row.InterfaceLuid.Value;
        // Both readings start equal, so the first difference is 0 and not the whole traffic so
        // far.
        n.now = n.before = counters_of(row);
        // If two rows share an alias, the first one stays.
        table.try_emplace(narrow(row.Alias), n);
    }
    FreeMibTable(rows);
    return table;
}

void refresh_interfaces(std::map<std::string, NetworkInterface>& table) {
    // Entries are neither added nor removed here; a new adapter shows up only through
    // read_interfaces.
    for (auto& [name, n] : table) {
        MIB_IF_ROW2 row{};
        row.InterfaceLuid.Value = n.id;
        if (GetIfEntry2(&row) != NO_ERROR)
            continue;
        // The shift has to come before the new reading: 1000 followed by 1500 leaves 1000 in
        // `before` and 1500 in `now`.
        n.before = n.now;
        n.now = counters_of(row);
    }
}

OsFacts read_os_facts(HKEY root, std::wstring const& key, std::int64_t now_unix) {
    OsFacts f;
    f.name = "Windows";
    auto v = windows_version(registry_text(root, key, L"CurrentBuildNumber"),
                             registry_number(root, key, L"CurrentMajorVersionNumber"),
                             registry_text(root, key, L"ProductName"));
    f.version = std::move(v.version);
    f.long_name = std::move(v.long_name);
    f.kernel = std::move(v.kernel);

    DWORD size = 0;
    // The sizing call counts the terminator and the successful one does not, hence the second
    // resize: 5, then 4, for a name of four letters.
    GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
    std::wstring host(size, L'\0');
    if (size > 0 && GetComputerNameExW(ComputerNameDnsHostname, host.data(), &size)) {
        host.resize(size);
        f.host = narrow(host);
    }

    SYSTEM_INFO info;
    // The native call reports the real processor even to a 32-bit program on 64-bit Windows, where
    // GetSystemInfo describes the emulated one.
    GetNativeSystemInfo(&info);
    f.arch = windows_architecture(info.wProcessorArchitecture);

    f.uptime = GetTickCount64() / 1000;
    // At 1000000 with 4000 seconds of uptime, boot is 996000. A clock that is unset or behind the
    // uptime gives 0, since the subtraction would wrap.
    f.boot = now_unix > 0 && std::uint64_t(now_unix) > f.uptime ? std::uint64_t(now_unix) - f.uptime : 0;
    return f;
}

}  // namespace zelvo::system_monitor
