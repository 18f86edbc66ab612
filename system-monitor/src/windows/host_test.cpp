// The Windows host on wine's own processes, drives, registry and interfaces:
// the test child (tests/kit/windows/child.cpp) stands in for a program.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "base/process.h"
#include "base/utf8_path.h"
#include "base/windows/unique_handle.h"
#include "system-monitor/src/host.h"
#include "system-monitor/src/windows/machine.h"
#include "system-monitor/src/windows/process_table.h"
#include "system-monitor/src/windows/thermal.h"
#include "tests/kit/kit.h"
#include "tests/kit/windows/kit.h"

namespace zelvo::system_monitor {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A minute of sleep is meant to outlast the checks made on the child. Tests that need it gone
// sooner end it themselves.
process::ChildProcess sleeper() {
    auto child = process::ChildProcess::spawn(
        {.program = path_utf8(test::win_child()), .args = {"sleep", "60000"}, .hidden = true});
    EXPECT_TRUE(child) << child.error().message;
    return std::move(*child);
}

std::uint32_t pid_of(process::ChildProcess const& child) { return static_cast<std::uint32_t>(child.pid()); }

// Whole seconds, the unit in which a process row gives its start.
std::uint64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Either separator counts. Without one, find_last_of gives npos, and npos + 1 wraps to 0, so the
// whole text is returned.
std::string file_name(std::string const& path) { return path.substr(path.find_last_of("\\/") + 1); }

TEST(ProcessTable, AChildWithItsParentExecutableAndOwner) {
    auto child = sleeper();
    // Read after the spawn, so the child's start should not lie beyond it. The checks below allow
    // one second above for rounding and a minute below for a slow start.
    auto const before = unix_now();
    SystemPicture picture;
    refresh_everything(picture);
    auto it = picture.processes.find(pid_of(child));
    // The iterator is used right after this, so a missing child has to stop the test here.
    ASSERT_NE(it, picture.processes.end());
    auto const& p = it->second;
    EXPECT_EQ(p.parent, own_pid());
    ASSERT_TRUE(p.exe);
    EXPECT_EQ(file_name(*p.exe), "zelvo_win_child.exe");
    // Compared as normalized paths, so a dot segment in the build's path to the child makes no
    // difference.
    EXPECT_EQ(utf8_path(*p.exe), test::win_child().lexically_normal()) << *p.exe;
    EXPECT_EQ(p.name, "zelvo_win_child.exe");
    EXPECT_GT(p.memory, 0u);

    auto const users = user_accounts();
    json const row = process_row(p, users, picture.cpus.size());
    EXPECT_EQ(row["pid"], pid_of(child));
    EXPECT_EQ(row["ppid"], own_pid());
    EXPECT_EQ(row["status"], "running");
    EXPECT_LE(row["start"].get<std::uint64_t>(), before + 1);
    EXPECT_GE(row["start"].get<std::uint64_t>(), before - 60);
    EXPECT_LT(row["run"].get<std::uint64_t>(), 60u);
    // Wine's user is this computer's one account, and owns both processes.
    ASSERT_TRUE(p.owner);
    // The owner is a SID in text form, and "S-1-5-" begins those of the NT authority.
    // user_accounts gives its ids in the same form, which lets the row turn the owner into a name.
    EXPECT_TRUE(p.owner->starts_with("S-1-5-")) << *p.owner;
    ASSERT_FALSE(users.empty());
    EXPECT_TRUE(row["user"].is_string()) << row.dump();
    // This program is in its own table and runs as the same user as the child it started, so the
    // two owners must agree.
    auto const me = picture.processes.at(own_pid());
    EXPECT_EQ(me.owner, p.owner);

    // Wine has no direct query for it: both come from the process's memory.
    EXPECT_EQ(p.cmd, (std::vector<std::string>{path_utf8(test::win_child()), "sleep", "60000"}));
    EXPECT_EQ(row["cmd"], path_utf8(test::win_child()) + " sleep 60000");
    ASSERT_FALSE(me.cmd.empty());
    EXPECT_EQ(file_name(me.cmd.front()), "system_monitor_windows_tests.exe") << me.cmd.front();
    // This holds only when the test program is started with --gtest_brief=1. It shows that the
    // arguments behind the program's name are read as well.
    EXPECT_NE(std::find(me.cmd.begin(), me.cmd.end(), "--gtest_brief=1"), me.cmd.end());
}

TEST(ProcessTable, LaterRefreshesKeepWhatWasReadAndDropTheEnded) {
    SystemPicture picture;
    refresh_everything(picture);
    // Started after the full refresh, so the quick one below meets a process that the table does
    // not know yet.
    auto child = sleeper();
    auto const pid = pid_of(child);
    refresh_process_table(picture);
    ASSERT_TRUE(picture.processes.contains(pid));
    // New to the table: read whole even by the quick refresh.
    EXPECT_TRUE(picture.processes.at(pid).exe);
    EXPECT_TRUE(picture.processes.at(pid).owner);
    // A copy, so that the last check compares with what was read before the next refresh and not
    // with the entry itself.
    auto const own_cmd = picture.processes.at(own_pid()).cmd;
    EXPECT_FALSE(own_cmd.empty());

    child.kill();
    // One refresh has to do two things: drop the ended child, and keep the command line of a
    // process that is still there.
    refresh_process_table(picture);
    EXPECT_FALSE(picture.processes.contains(pid));
    EXPECT_EQ(picture.processes.at(own_pid()).cmd, own_cmd);
}

TEST(ProcessTable, CpuUseOfABusyProcess) {
    SystemPicture picture;
    // CPU use is measured between two readings, so this first refresh sets the starting point.
    refresh_process_table(picture);
    // This thread spins for a while between two refreshes.
    auto const until = std::chrono::steady_clock::now() + 300ms;
    // volatile keeps the compiler from dropping a loop whose result is not used.
    volatile std::uint64_t spin = 0;
    while (std::chrono::steady_clock::now() < until)
        spin = spin + 1;
    refresh_process_table(picture);
    // Percent of one CPU: near 100 for the one busy thread, though a loaded
    // machine may give it less.
    auto const cpu = picture.processes.at(own_pid()).cpu;
    EXPECT_GT(cpu, 5.0f);
    EXPECT_LT(cpu, 150.0f);
}

TEST(EndProcess, OnlyTheProcessTheTableSaw) {
    auto child = sleeper();
    auto const pid = pid_of(child);
    SystemPicture picture;
    refresh_process_table(picture);
    ASSERT_TRUE(picture.processes.contains(pid));
    // The start as the table saw it, which end_process compares with the creation time of whatever
    // runs under the id now.
    auto const start = picture.processes.at(pid).start_ticks;

    // The table saw another process under this id, started earlier.
    EXPECT_FALSE(end_process({pid, start - 1}));
    EXPECT_FALSE(end_process({pid, std::nullopt}));
    // Looked at before the real end below, so a refusal that ended the child anyway would show.
    EXPECT_TRUE(child.running());

    EXPECT_TRUE(end_process({pid, start}));
    // The end is carried out from outside the child, so the test waits for it, but for 10 seconds
    // at most.
    auto ended = child.wait(10s);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(ended->timed_out);
    // The right start no longer helps. Even if the id can still be opened, an ended process is
    // signalled, so the wait of 0 ms does not time out and the call is refused.
    EXPECT_FALSE(end_process({pid, start}));
}

// PowerShell for the priority change: tests/kit/windows/fake_powershell.cpp,
// as powershell.exe in a folder put first on PATH while the object lives, so
// the product's own program search finds it. It logs each script it gets.
class FakePowerShell {
public:
    // The copy takes the name powershell.exe because the program search goes by name. PATH already
    // points at the folder here, as the members are set up before this body runs, and the copy is
    // in place before a test can start anything.
    FakePowerShell() {
        std::filesystem::copy_file(test::win_child().parent_path() / L"zelvo_win_fake_powershell.exe",
                                   dir_.path() / L"powershell.exe");
    }

    // One entry per line of the log, in the order of the runs.
    std::vector<std::string> scripts() const {
        std::vector<std::string> lines;
        std::error_code ec;
        // Before the first script there is no log, which means an empty list and not a failure.
        if (!std::filesystem::exists(log_, ec))
            return lines;
        std::istringstream text(test::read_file(log_));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

private:
    static std::wstring path_variable() {
        // 32767 characters is the longest an environment variable can be on Windows, so one call
        // is enough.
        std::wstring value(32767, L'\0');
        // On success the call returns the length without the terminator, and resize cuts the
        // buffer to it. An unset PATH returns 0 and leaves an empty text.
        value.resize(GetEnvironmentVariableW(L"PATH", value.data(), static_cast<DWORD>(value.size())));
        return value;
    }

    // The order of these members matters: log_ and path_ are built from dir_. They are destroyed
    // in reverse, so both variables go before the folder they point into.
    test::TempDir dir_;
    std::filesystem::path log_ = dir_.path() / L"scripts.log";
    // The old PATH is read before the variable is changed, and it stays behind the new folder so
    // that other programs are still found.
    test::WideEnvVar path_{L"PATH", dir_.path().wstring() + L";" + path_variable()};
    test::WideEnvVar logging_{L"ZELVO_FAKE_POWERSHELL_LOG", log_.wstring()};
};

// Must equal the script set_priority sends, character for character, since the tests compare it
// with the log. In PowerShell $? tells whether the last statement succeeded, so 'ok' is printed
// only after a change that worked.
std::string change_script(std::uint32_t pid, char const* priority_class) {
    return "(Get-Process -Id " + std::to_string(pid) + ").PriorityClass='" + priority_class + "'; if($?){'ok'}";
}

TEST(Priority, SetThroughPowerShellAndReadBack) {
    FakePowerShell powershell;
    auto child = sleeper();
    auto const pid = pid_of(child);
    // Held through all the cases: the id cannot pass to another process meanwhile, and the class
    // is read from the child itself.
    win::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    ASSERT_TRUE(process);
    // Normal comes last, so it is tested as a change back from High.
    struct {
        PriorityClass priority;
        char const* name;
        DWORD want;
    } const cases[] = {
        {PriorityClass::Idle, "Idle", IDLE_PRIORITY_CLASS},
        {PriorityClass::BelowNormal, "BelowNormal", BELOW_NORMAL_PRIORITY_CLASS},
        {PriorityClass::AboveNormal, "AboveNormal", ABOVE_NORMAL_PRIORITY_CLASS},
        {PriorityClass::High, "High", HIGH_PRIORITY_CLASS},
        {PriorityClass::Normal, "Normal", NORMAL_PRIORITY_CLASS},
    };
    // Filled in the order of the calls. Comparing the whole list with the log also shows that each
    // call ran one script and no more.
    std::vector<std::string> want_scripts;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const set = set_priority(pid, c.priority);
        ASSERT_TRUE(set) << set.error().message;
        // Asks Windows for the class, so a reported success without a real change would fail here.
        EXPECT_EQ(GetPriorityClass(process.get()), c.want);
        want_scripts.push_back(change_script(pid, c.name));
    }
    // The fake takes only a script of exactly this form, so nothing else
    // went into it, and it came through the command line unchanged.
    EXPECT_EQ(powershell.scripts(), want_scripts);
}

TEST(Priority, ARefusedChangeNeedsMoreRights) {
    FakePowerShell powershell;
    auto child = sleeper();
    auto const ended = pid_of(child);
    // Ended, though its handles are still open.
    child.kill();
    // Ids are multiples of four, and wine's stay far below this one.
    constexpr std::uint32_t kNoProcess = 0x7fff'fff0;
    // One id belonged to a process that has ended, the other to none at all; both must give the
    // same message.
    for (auto const pid : {ended, kNoProcess}) {
        SCOPED_TRACE(pid);
        auto const refused = set_priority(pid, PriorityClass::High);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "could not change the priority (more rights needed)");
    }
    // Both scripts are in the log, so the refusal comes after the attempt and not from a check of
    // the id beforehand.
    EXPECT_EQ(powershell.scripts(), (std::vector<std::string>{change_script(ended, "High"), change_script(kNoProcess, "High")}));
}

TEST(Priority, WithoutPowerShellTheStartFailure) {
    // This empty folder becomes the whole PATH, so the search has no powershell.exe to find there.
    test::TempDir empty;
    test::WideEnvVar path(L"PATH", empty.path().wstring());
    // This process's own id will do: PowerShell does not start, so nothing is changed.
    auto const failed = set_priority(own_pid(), PriorityClass::Normal);
    ASSERT_FALSE(failed);
    // 2 is the Windows code for a file that was not found. The failed start must be reported as
    // such and not as missing rights.
    EXPECT_TRUE(failed.error().message.ends_with(" (os error 2)")) << failed.error().message;
}

TEST(Machine, MemoryAndCpus) {
    SystemPicture picture;
    refresh_everything(picture);
    // Usage is worked out between two readings, and this call adds a second one after the full
    // refresh.
    refresh_usage(picture);
    auto const& m = picture.memory;
    EXPECT_GT(m.total, 0u);
    EXPECT_GT(m.available, 0u);
    EXPECT_LE(m.available, m.total);
    EXPECT_LE(m.swap_used, m.swap_total);
    // Needed before front(), which is undefined on an empty list.
    ASSERT_FALSE(picture.cpus.empty());
    EXPECT_FALSE(picture.cpus.front().brand.empty());
    for (auto const& c : picture.cpus) {
        EXPECT_GT(c.mhz, 0u);
        EXPECT_GE(c.usage, 0.0f);
        EXPECT_LE(c.usage, 100.0f);
    }
    ASSERT_TRUE(picture.physical_cores);
    EXPECT_GE(*picture.physical_cores, 1u);
    // A physical core carries at least one logical CPU, so there can never be more cores than
    // CPUs.
    EXPECT_LE(*picture.physical_cores, picture.cpus.size());
}

TEST(Machine, UsageBetweenReadings) {
    // In the first case the busy figure grows by 100 while the total grows by 400, which makes 25
    // percent. The other two have no growth to divide by or would go negative, and must give 0.
    struct {
        char const* name;
        CpuTimes before, now;
        float want;
    } const cases[] = {
        {"a quarter busy", {100, 1000}, {200, 1400}, 25.0f},
        {"no time passed", {100, 1000}, {100, 1000}, 0.0f},
        {"counters went back", {500, 9000}, {10, 20}, 0.0f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // usage_between changes its first argument, and the cases are const, so it works on a
        // copy.
        CpuTimes before = c.before;
        EXPECT_FLOAT_EQ(usage_between(before, c.now), c.want);
        // The earlier reading is moved on to the new one in every case, even after counters that
        // went back, so the next span starts from there.
        EXPECT_EQ(before.total, c.now.total);
    }
}

// Wine maps C: to its prefix's drive_c and Z: to the root of the host.
TEST(Machine, TheDrivesOfThePrefix) {
    auto disks = read_volumes();
    // Returns the end of the list when no drive has this mount, so the result must be checked
    // before it is used.
    auto find = [&](std::string const& mount) {
        return std::find_if(disks.begin(), disks.end(), [&](DiskEntry const& d) { return d.mount == mount; });
    };
    for (auto mount : {"C:\\", "Z:\\"}) {
        SCOPED_TRACE(mount);
        auto d = find(mount);
        ASSERT_NE(d, disks.end());
        EXPECT_FALSE(d->fs.empty());
        EXPECT_GT(d->total, 0u);
        EXPECT_LE(d->free, d->total);
        EXPECT_FALSE(d->removable);
        // Wine's devices answer no seek-penalty query.
        EXPECT_EQ(d->kind, "Unknown(-1)");
    }

    // The free space is read again only for drives of known size, and kept
    // when it cannot be read.
    auto c = *find("C:\\");
    // Three copies of one real drive, each spoiled in its own way: stale has a wrong free figure
    // that must be replaced, unsized has no size and must be skipped, and gone has a mount whose
    // free space cannot be read. The 7 and the 9 are marks that show an untouched entry.
    DiskEntry stale = c, unsized = c, gone = c;
    stale.free = 0;
    unsized.total = 0, unsized.free = 7;
    gone.mount = "\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\", gone.free = 9;
    std::vector<DiskEntry> list{stale, unsized, gone};
    refresh_free_space(list);
    // The drive is real and only its figure was set to 0, so any value above 0 comes from the new
    // reading.
    EXPECT_GT(list[0].free, 0u);
    EXPECT_EQ(list[1].free, 7u);
    EXPECT_EQ(list[2].free, 9u);
}

TEST(Machine, InterfaceCountersShift) {
    auto table = read_network_interfaces();
    ASSERT_FALSE(table.empty());
    for (auto const& [name, n] : table) {
        EXPECT_FALSE(name.empty());
        EXPECT_NE(n.id, 0u) << name;
    }
    // A copy, because the refresh changes the table in place and a reference would show the new
    // figures.
    auto const first = table.begin()->second;
    NetworkInterface unknown;
    // An id meant to match no interface, so the refresh finds no counters for this entry.
    unknown.id = 0x7fff'0000'0000'0001;
    unknown.before.rx = 1, unknown.now.rx = 5;
    table.emplace("no such interface", unknown);

    refresh_network_counters(table);
    auto const& again = table.begin()->second;
    // The refresh moves the last reading into before and then takes a new one, which is what the
    // rates are built from.
    EXPECT_EQ(again.before.rx, first.now.rx);
    EXPECT_GE(again.now.rx, first.now.rx);
    // An entry without new counters is left whole: neither figure moves.
    EXPECT_EQ(table.at("no such interface").before.rx, 1u);
    EXPECT_EQ(table.at("no such interface").now.rx, 5u);
}

// CurrentVersion values of our own, under the user's key.
class VersionKey {
public:
    static constexpr wchar_t kPath[] = L"Software\\zelvo-sysmon-test\\CurrentVersion";
    // Cleared at the start as well, so values left by a run that was broken off cannot reach this
    // one. The result is ignored because the key is usually not there yet.
    VersionKey() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\zelvo-sysmon-test"); }
    ~VersionKey() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\zelvo-sysmon-test"); }
    void text(wchar_t const* name, std::wstring const& value) {
        // The registry wants the size in bytes with the terminator counted: "10" takes (2 + 1) * 2
        // = 6.
        auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kPath, name, REG_SZ, value.c_str(), bytes), ERROR_SUCCESS);
    }
    void number(wchar_t const* name, DWORD value) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kPath, name, REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
    }
};

TEST(OsFacts, VersionFromTheCurrentVersionValues) {
    struct {
        char const* name;
        wchar_t const* build;
        std::optional<DWORD> major;
        wchar_t const* product;
        std::string version;
        std::optional<std::string> long_name, kernel;
    } const cases[] = {
        {"build 22000 and later is 11", L"22631", 10, L"Windows 10 Pro", "11 (22631)", "Windows 11 Pro", "22631"},
        {"an older build keeps its values", L"19045", 10, L"Windows 10 Home", "10 (19045)", "Windows 10 Home", "19045"},
        {"no build number", nullptr, 10, L"Windows 10 Pro", "10 ()", "Windows 10 Pro", std::nullopt},
        {"nothing readable", nullptr, std::nullopt, nullptr, "0 ()", std::nullopt, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so the values of one are deleted before the next begins.
        VersionKey key;
        // Makes the key exist even when a case sets nothing, so the last case is about missing
        // values and not a missing key.
        key.text(L"Unrelated", L"x");
        if (c.build)
            key.text(L"CurrentBuildNumber", c.build);
        if (c.major)
            key.number(L"CurrentMajorVersionNumber", *c.major);
        if (c.product)
            key.text(L"ProductName", c.product);
        // The third argument stands for the current time; the checks below do not depend on it.
        auto const f = read_os_facts(HKEY_CURRENT_USER, VersionKey::kPath, 2'000'000'000);
        EXPECT_EQ(f.name, "Windows");
        EXPECT_EQ(f.version, c.version);
        EXPECT_EQ(f.long_name, c.long_name);
        EXPECT_EQ(f.kernel, c.kernel);
    }
    // A number stored as text is not the number the value should hold.
    VersionKey key;
    key.text(L"CurrentMajorVersionNumber", L"10");
    // The text "10" must not be taken for the major version, and there is no build here either, so
    // both parts come out empty-handed as "0 ()".
    EXPECT_EQ(read_os_facts(HKEY_CURRENT_USER, VersionKey::kPath, 0).version, "0 ()");
}

TEST(OsFacts, ThisSystem) {
    auto const f = os_facts();
    EXPECT_EQ(f.name, "Windows");
    // Wine's prefix writes the CurrentVersion values of the Windows it plays.
    ASSERT_TRUE(f.kernel);
    EXPECT_TRUE(f.version.ends_with(" (" + *f.kernel + ")")) << f.version;
    EXPECT_TRUE(f.long_name);
    wchar_t host[256];
    // Goes in as the room in the buffer and comes back as the length without the terminator, which
    // makes the text built from it exact.
    DWORD size = 256;
    ASSERT_TRUE(GetComputerNameExW(ComputerNameDnsHostname, host, &size));
    EXPECT_EQ(f.host, path_utf8(std::filesystem::path(std::wstring(host, size))));
    EXPECT_FALSE(f.host->empty());
    EXPECT_EQ(f.arch, "x86_64");
    EXPECT_GT(f.uptime, 0u);
    auto const now = unix_now();
    // Boot time plus uptime should come back to the present. One second ahead allows for rounding,
    // five behind for the time between the two readings.
    EXPECT_LE(f.boot + f.uptime, now + 1);
    EXPECT_GE(f.boot + f.uptime, now - 5);
    EXPECT_EQ(load_averages(), (std::array<double, 3>{0, 0, 0}));
}

TEST(Thermal, TheZoneInDegreesCelsius) {
    // The raw figures are tenths of a kelvin: 3032 is 303.2 K, and less 273.15 that is 30.05
    // degrees. A critical figure of 0 gives none, where the same sum would give a trip point of
    // -273.15.
    struct {
        std::optional<std::uint32_t> current, critical;
        std::optional<float> celsius, critical_celsius;
    } const cases[] = {
        {3032, 3782, 30.05f, 105.05f},
        {2732, 0, 0.05f, std::nullopt},  // no trip point set
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (auto const& c : cases) {
        auto const s = thermal_zone_sensor(c.current, c.critical);
        EXPECT_EQ(s.label, "Computer");
        // Whether there is a value is settled first, as reading an empty optional is undefined.
        ASSERT_EQ(s.celsius.has_value(), c.celsius.has_value());
        if (c.celsius) {
            EXPECT_NEAR(*s.celsius, *c.celsius, 0.001f);
        }
        ASSERT_EQ(s.critical.has_value(), c.critical_celsius.has_value());
        if (c.critical_celsius) {
            EXPECT_NEAR(*s.critical, *c.critical_celsius, 0.001f);
        }
    }
    // Wine's management service has no thermal zone class: the query finds nothing.
    EXPECT_EQ(read_temperatures().size(), 0u);
}

}  // namespace
}  // namespace zelvo::system_monitor
