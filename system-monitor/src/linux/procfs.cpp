/*
 * Turns the text of proc and sys files into the processes, CPU load, CPU details and memory
 * figures of a SystemPicture. The parsers work on text alone, while the refresh functions read the
 * files and store what the parsers return. Rates are differences between two readings, so the
 * picture also carries the counters of the previous one. refresh_cpu_usage has to run before
 * read_cpu_details, since it sizes the CPU list that the latter fills in. Nothing here locks the
 * picture.
 */
#include "system-monitor/src/linux/procfs.h"

#include "system-monitor/src/linux/machine.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <sstream>
#include <system_error>

#include "base/file_text.h"

namespace zelvo::system_monitor {
namespace fs = std::filesystem;

namespace {

// Parses the digits at the start of `text` and ignores what follows, so "1234 " gives 1234.
// Leading blanks, a text without digits and a value too large for T give nullopt.
template <class T>
std::optional<T> number(std::string_view text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

// Splits at runs of blanks, tabs and newlines, so no item is empty. The items are views into
// `text` and must not outlive it.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n'))
            ++i;
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n')
            ++i;
        if (i > start)
            out.push_back(text.substr(start, i - start));
    }
    return out;
}

// The value after "<key>:" on the line that starts with it.
std::optional<std::string_view> field_line(std::string_view text, std::string_view key) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // The key has to open the line and be followed directly by the colon. Thus "write_bytes"
        // does not pick up the line "cancelled_write_bytes:".
        if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':')
            return line.substr(key.size() + 1);
        pos = end + 1;
    }
    return std::nullopt;
}

// Stops at 0 when a counter has fallen: 5 less 7 would otherwise wrap to a huge unsigned number
// and show up as an enormous rate.
std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

double read_uptime(ProcFolders const& f) {
    auto text = read_file_text(f.proc / "uptime");
    if (!text)
        return 0;
    auto w = words(*text);
    if (w.empty())
        return 0;
    return std::strtod(std::string(w[0]).c_str(), nullptr);
}

// Seconds since the Unix epoch from the btime line; 0 when the file or the line is missing.
std::uint64_t read_boot_time(ProcFolders const& f) {
    auto text = read_file_text(f.proc / "stat");
    if (!text)
        return 0;
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("btime "))
            return number<std::uint64_t>(std::string_view(line).substr(6)).value_or(0);
    return 0;
}

// Picks the process folders out of the proc listing: "1234" passes, while "self" and "meminfo" do
// not. The digit check covers the whole name because number() would accept "12ab" as 12.
std::optional<std::uint32_t> pid_of(std::string const& name) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return number<std::uint32_t>(name);
}

}  // namespace

// sysconf returns -1 on failure; refresh_processes replaces values that are not positive with its
// defaults.
ProcFolders::ProcFolders() : ticks_per_second(::sysconf(_SC_CLK_TCK)), page_size(::sysconf(_SC_PAGESIZE)) {}

std::optional<StatFields> parse_stat(std::string_view text) {
    auto open = text.find('(');
    auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    StatFields s;
    auto pid = number<std::uint32_t>(text.substr(0, open));
    if (!pid)
        return std::nullopt;
    s.pid = *pid;
    s.comm = std::string(text.substr(open + 1, close - open - 1));
    // Splitting begins after the name, so blanks inside it cannot shift the fields. The state,
    // field 3 of the line, becomes rest[0], and field n is rest[n - 3]: utime, field 14, is
    // rest[11].
    auto rest = words(text.substr(close + 1));
    // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
    // utime stime cutime cstime priority nice threads itrealvalue starttime vsize
    if (rest.size() < 21 || rest[0].size() != 1)
        return std::nullopt;
    s.state = rest[0][0];
    auto ppid = number<std::uint32_t>(rest[1]);
    auto utime = number<std::uint64_t>(rest[11]);
    auto stime = number<std::uint64_t>(rest[12]);
    auto start = number<std::uint64_t>(rest[19]);
    auto vsize = number<std::uint64_t>(rest[20]);
    // One unreadable number rejects the whole line, so callers never get a half-filled result.
    if (!ppid || !utime || !stime || !start || !vsize)
        return std::nullopt;
    s.ppid = *ppid;
    s.utime = *utime;
    s.stime = *stime;
    s.starttime = *start;
    s.vsize = *vsize;
    return s;
}

ProcessStatus status_from_letter(char letter) {
    switch (letter) {
        case 'R': return ProcessStatus::Running;
        case 'S': return ProcessStatus::Sleeping;
        case 'D': return ProcessStatus::UninterruptibleDiskSleep;
        case 'Z': return ProcessStatus::Zombie;
        case 'T': return ProcessStatus::Stopped;
        case 't': return ProcessStatus::Tracing;
        case 'X':
        case 'x': return ProcessStatus::Dead;
        case 'K': return ProcessStatus::WakeKill;
        case 'W': return ProcessStatus::Waking;
        case 'P': return ProcessStatus::Parked;
        case 'I': return ProcessStatus::Idle;
        default: return ProcessStatus::Unknown;
    }
}

std::optional<std::uint32_t> parse_owner(std::string_view status_text) {
    auto line = field_line(status_text, "Uid");
    if (!line)
        return std::nullopt;
    auto ids = words(*line);  // real, effective, saved, file system
    if (ids.size() < 2)
        return std::nullopt;
    return number<std::uint32_t>(ids[1]);
}

std::optional<IoTotals> parse_io(std::string_view text) {
    auto read = field_line(text, "read_bytes");
    auto written = field_line(text, "write_bytes");
    if (!read || !written)
        return std::nullopt;
    auto r = words(*read), w = words(*written);
    if (r.empty() || w.empty())
        return std::nullopt;
    auto rn = number<std::uint64_t>(r[0]), wn = number<std::uint64_t>(w[0]);
    if (!rn || !wn)
        return std::nullopt;
    return IoTotals{*rn, *wn};
}

// "ls\0-l\0" gives "ls" and "-l". Just one trailing NUL is removed, so an empty last argument
// survives: "a\0\0" gives "a" and an empty item. Empty input gives no items at all.
std::vector<std::string> parse_cmdline(std::string_view bytes) {
    std::vector<std::string> items;
    if (bytes.empty())
        return items;
    if (bytes.back() == '\0')
        bytes.remove_suffix(1);
    std::size_t pos = 0;
    while (true) {
        auto end = bytes.find('\0', pos);
        items.emplace_back(bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
        if (end == std::string_view::npos)
            break;
        pos = end + 1;
    }
    return items;
}

MemoryFigures parse_meminfo(std::string_view text) {
    auto kib = [&](std::string_view key) -> std::uint64_t {
        auto line = field_line(text, key);
        if (!line)
            return 0;
        auto w = words(*line);
        return w.empty() ? 0 : number<std::uint64_t>(w[0]).value_or(0) * 1024;
    };
    MemoryFigures m;
    m.total = kib("MemTotal");
    // The choice depends on whether the line exists, not on its value, so a reported MemAvailable
    // of 0 is kept and does not fall back to MemFree.
    m.available = field_line(text, "MemAvailable") ? kib("MemAvailable") : kib("MemFree");
    m.swap_total = kib("SwapTotal");
    m.swap_used = saturating_sub(m.swap_total, kib("SwapFree"));
    return m;
}

std::optional<std::uint64_t> read_start_ticks(ProcFolders const& folders, std::uint32_t pid) {
    auto text = read_file_text(folders.proc / std::to_string(pid) / "stat");
    if (!text)
        return std::nullopt;
    auto stat = parse_stat(*text);
    if (!stat)
        return std::nullopt;
    return stat->starttime;
}

// Builds a new table beside the old one and swaps it in at the end. Entries of processes still
// running are moved over, which keeps their earlier counters; what is not moved is dropped with
// the old table.
void refresh_processes(SystemPicture& picture, ProcFolders const& f, Detail detail,
                       std::chrono::steady_clock::time_point now) {
    double const tps = f.ticks_per_second > 0 ? double(f.ticks_per_second) : 100.0;
    std::uint64_t const page = f.page_size > 0 ? std::uint64_t(f.page_size) : 4096;
    double const uptime = read_uptime(f);
    std::uint64_t const boot = read_boot_time(f);
    // Stays 0 on the first refresh, when there is no earlier reading to measure against, and CPU
    // use is then reported as 0.
    double elapsed = 0;
    if (picture.processes_read_at)
        elapsed = std::chrono::duration<double>(now - *picture.processes_read_at).count();

    std::map<std::uint32_t, ProcessEntry> next;
    std::error_code ec;
    for (auto it = fs::directory_iterator(f.proc, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        auto pid = pid_of(it->path().filename().string());
        if (!pid)
            continue;
        fs::path const dir = it->path();
        auto stat_text = read_file_text(dir / "stat");
        if (!stat_text)
            continue;  // ended meanwhile
        auto stat = parse_stat(*stat_text);
        if (!stat)
            continue;

        auto old = picture.processes.find(*pid);
        // The kernel reuses process ids, so the start ticks must match too. Otherwise a new
        // process would inherit the counters and command line of an ended one.
        bool const known = old != picture.processes.end() && old->second.start_ticks == stat->starttime;
        ProcessEntry e = known ? std::move(old->second) : ProcessEntry{};
        bool const whole = !known || detail == Detail::Full;

        e.pid = *pid;
        // The kernel gives parent id 0 to processes without a parent.
        e.parent = stat->ppid == 0 ? std::nullopt : std::optional(stat->ppid);
        e.name = stat->comm;
        e.status = status_from_letter(stat->state);
        e.start_ticks = stat->starttime;
        // Ticks to seconds: 250 ticks at 100 per second are 2.5 s, stored below as 2 whole seconds
        // after boot.
        double const started = double(stat->starttime) / tps;
        e.start_time = boot + std::uint64_t(started);
        // Uptime is read once before the loop, so a process started since then can lie ahead of
        // it. The comparison avoids converting a negative number to an unsigned one.
        e.run_time = uptime > started ? std::uint64_t(uptime - started) : 0;

        std::uint64_t const ticks = stat->utime + stat->stime;
        // e.cpu_ticks still holds the previous total here, so it must be overwritten only
        // afterwards. With 100 ticks per second, 50 new ticks over 2 s give 25 percent; several
        // busy threads can exceed 100.
        e.cpu = known && elapsed > 0 ? float(double(saturating_sub(ticks, e.cpu_ticks)) / tps / elapsed * 100.0) : 0.0f;
        e.cpu_ticks = ticks;

        e.virtual_memory = stat->vsize;
        // A moved entry still carries its old figure, so it is cleared in case statm cannot be
        // read.
        e.memory = 0;
        if (auto statm = read_file_text(dir / "statm")) {
            auto w = words(*statm);
            if (w.size() >= 2) {
                // statm counts pages, total size first and resident size second: 1000 pages of
                // 4096 bytes are 4096000 bytes. If it can be used, it replaces the vsize taken
                // from stat.
                e.virtual_memory = number<std::uint64_t>(w[0]).value_or(0) * page;
                e.memory = number<std::uint64_t>(w[1]).value_or(0) * page;
            }
        }

        if (auto io_text = read_file_text(dir / "io"); auto io = io_text ? parse_io(*io_text) : std::nullopt) {
            // The old totals must be saved before the new ones replace them. A new process starts
            // from 0, so its first difference is everything it has read or written so far.
            e.read_before = known ? e.read_total : 0;
            e.written_before = known ? e.written_total : 0;
            e.read_total = io->read;
            e.written_total = io->written;
        } else {
            // With the counters unreadable, often for lack of permission, equal values make the
            // difference 0 instead of repeating the last one.
            e.read_before = e.read_total;
            e.written_before = e.written_total;
        }

        // A missing path is tried again on each refresh, even when only figures are wanted.
        if (whole || !e.exe) {
            auto target = fs::read_symlink(dir / "exe", ec);
            e.exe = ec ? std::nullopt : std::optional(target.string());
            // The loop condition tests the same `ec`, so one unreadable link would end the listing
            // early if the error stayed set.
            ec.clear();
        }
        // Read once when the process first appears: both stay as they were.
        if (whole) {
            auto cmdline = read_file_text(dir / "cmdline");
            e.cmd = cmdline ? parse_cmdline(*cmdline) : std::vector<std::string>{};
            auto status = read_file_text(dir / "status");
            auto uid = status ? parse_owner(*status) : std::nullopt;
            e.owner = uid ? std::optional(std::to_string(*uid)) : std::nullopt;
        }
        next.emplace(*pid, std::move(e));
    }
    picture.processes = std::move(next);
    picture.processes_read_at = now;
}

void refresh_cpu_usage(SystemPicture& picture, ProcFolders const& f) {
    auto text = read_file_text(f.proc / "stat");
    if (!text)
        return;
    // Computes the busy share since `before` and then stores the new counters there. With `before`
    // at zero, the result is the average since boot.
    auto usage_of = [](std::string_view line, CpuTimes& before) -> float {
        auto w = words(line);
        // user nice system idle iowait irq softirq steal; guest time is inside user
        CpuTimes now;
        // w[0] is the "cpu" label, so the times start at 1. Stopping at 8 leaves out the guest
        // times, which would be counted twice.
        for (std::size_t i = 1; i < w.size() && i <= 8; ++i) {
            auto v = number<std::uint64_t>(w[i]).value_or(0);
            now.total += v;
            // Items 4 and 5 are idle and iowait. For example, "cpu 10 0 10 70 10 0 0 0" adds 100
            // to the total and 20 to busy, which is 20 percent.
            if (i != 4 && i != 5)
                now.busy += v;
        }
        std::uint64_t const total = saturating_sub(now.total, before.total);
        std::uint64_t const busy = saturating_sub(now.busy, before.busy);
        before = now;
        // Two calls within one clock tick may see no change, and the check avoids dividing by
        // zero.
        return total == 0 ? 0.0f : float(double(busy) / double(total) * 100.0);
    };
    std::vector<std::string_view> cpu_lines;
    std::string_view rest = *text;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        if (line.starts_with("cpu") && line.size() > 3 && line[3] >= '0' && line[3] <= '9')
            cpu_lines.push_back(line);
        else if (line.starts_with("cpu "))
            picture.whole.usage = usage_of(line, picture.whole_times);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    // Both lists get the same length, so an index fits either. Entries that remain keep their
    // previous counters.
    picture.cpus.resize(cpu_lines.size());
    picture.cpu_times.resize(cpu_lines.size());
    for (std::size_t i = 0; i < cpu_lines.size(); ++i)
        picture.cpus[i].usage = usage_of(cpu_lines[i], picture.cpu_times[i]);
}

// Fills the entries already in picture.cpus and adds none; with an empty list just the core count
// is set.
void read_cpu_details(SystemPicture& picture, ProcFolders const& f) {
    std::vector<std::string> brands;
    std::vector<std::uint64_t> listed_mhz;
    auto const info = read_file_text(f.proc / "cpuinfo");
    picture.physical_cores = info ? parse_physical_cores(*info) : std::nullopt;
    if (info) {
        std::istringstream in(*info);
        for (std::string line; std::getline(in, line);) {
            auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string_view key(line.data(), colon);
            // cpuinfo pads its keys with tabs before the colon, and the comparisons below need the
            // bare key.
            while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
                key.remove_suffix(1);
            std::string_view value = std::string_view(line).substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            if (key == "model name")
                brands.emplace_back(value);
            else if (key == "cpu MHz")
                listed_mhz.push_back(std::uint64_t(std::strtod(std::string(value).c_str(), nullptr)));
        }
    }
    for (std::size_t i = 0; i < picture.cpus.size(); ++i) {
        auto& cpu = picture.cpus[i];
        // A CPU beyond the listed names takes the first one, or an empty text when there is none.
        cpu.brand = i < brands.size() ? brands[i] : (brands.empty() ? "" : brands.front());
        auto khz = read_file_text(f.sys / "devices/system/cpu" / ("cpu" + std::to_string(i)) / "cpufreq/scaling_cur_freq");
        auto value = khz ? number<std::uint64_t>(words(*khz).empty() ? "" : words(*khz)[0]) : std::nullopt;
        // cpufreq reports kHz, so 2400000 becomes 2400 MHz. Without it the cpuinfo figure is used,
        // cut to whole MHz, and otherwise 0.
        cpu.mhz = value ? *value / 1000 : (i < listed_mhz.size() ? listed_mhz[i] : 0);
    }
}

void refresh_memory(SystemPicture& picture, ProcFolders const& f) {
    // If meminfo cannot be read, the previous figures stay in place.
    if (auto text = read_file_text(f.proc / "meminfo"))
        picture.memory = parse_meminfo(*text);
}

}  // namespace zelvo::system_monitor
