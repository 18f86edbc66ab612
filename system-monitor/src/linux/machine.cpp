#include "system-monitor/src/linux/machine.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <set>

#include <algorithm>
#include <charconv>
#include <sstream>
#include <system_error>

#include "base/file_text.h"

namespace zelvo::system_monitor {
namespace fs = std::filesystem;
namespace {

std::optional<std::uint64_t> read_number(fs::path const& path) {
    auto text = read_file_text(path);
    if (!text)
        return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
    if (ec != std::errc() || end == text->data())
        return std::nullopt;
    return v;
}

std::string unescape_octal(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() &&
            std::all_of(s.begin() + i + 1, s.begin() + i + 4, [](char c) { return c >= '0' && c <= '7'; })) {
            out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<std::string_view> split_spaces(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The disk a block device belongs to: itself, or the parent of a partition.
fs::path disk_folder(ProcFolders const& f, std::uint32_t major, std::uint32_t minor) {
    std::error_code ec;
    fs::path dev = f.sys / "dev/block" / (std::to_string(major) + ":" + std::to_string(minor));
    fs::path real = fs::canonical(dev, ec);
    if (ec)
        return {};
    return fs::exists(real / "partition", ec) ? real.parent_path() : real;
}

std::optional<InterfaceCounters> read_counters(fs::path const& dir) {
    auto const stats = dir / "statistics";
    auto rx = read_number(stats / "rx_bytes"), tx = read_number(stats / "tx_bytes");
    if (!rx || !tx)
        return std::nullopt;
    return InterfaceCounters{*rx,
                             *tx,
                             read_number(stats / "rx_packets").value_or(0),
                             read_number(stats / "tx_packets").value_or(0),
                             read_number(stats / "rx_errors").value_or(0),
                             read_number(stats / "tx_errors").value_or(0)};
}

}  // namespace

std::optional<MountLine> parse_mountinfo_line(std::string_view line) {
    auto w = split_spaces(line);
    auto dash = std::find(w.begin(), w.end(), "-");
    if (w.size() < 5 || dash == w.end() || w.end() - dash < 3 || dash - w.begin() < 6)
        return std::nullopt;
    MountLine m;
    auto colon = w[2].find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    auto maj = w[2].substr(0, colon), min = w[2].substr(colon + 1);
    if (std::from_chars(maj.data(), maj.data() + maj.size(), m.major).ec != std::errc() ||
        std::from_chars(min.data(), min.data() + min.size(), m.minor).ec != std::errc())
        return std::nullopt;
    m.mount = unescape_octal(w[4]);
    m.fs = unescape_octal(dash[1]);
    m.source = unescape_octal(dash[2]);
    return m;
}

std::optional<Space> volume_space(fs::path const& mount) {
    struct statvfs st {};
    if (::statvfs(mount.c_str(), &st) != 0)
        return std::nullopt;
    return Space{std::uint64_t(st.f_blocks) * st.f_frsize, std::uint64_t(st.f_bfree) * st.f_frsize};
}

std::vector<DiskEntry> read_disks(ProcFolders const& f, SpaceReader const& space) {
    std::vector<DiskEntry> disks;
    auto text = read_file_text(f.proc / "self/mountinfo");
    if (!text)
        return disks;
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) {
        auto m = parse_mountinfo_line(line);
        // Volumes sit on block devices; snap images are loop-mounted squashfs.
        if (!m || !m->source.starts_with("/dev/") || m->fs == "squashfs")
            continue;
        DiskEntry d{.name = m->source, .mount = m->mount, .fs = m->fs, .kind = "Unknown(-1)"};
        auto const disk = disk_folder(f, m->major, m->minor);
        if (!disk.empty()) {
            if (auto rot = read_number(disk / "queue/rotational"))
                d.kind = *rot == 1 ? "HDD" : *rot == 0 ? "SSD" : "Unknown(" + std::to_string(*rot) + ")";
            d.removable = read_number(disk / "removable") == 1u;
        }
        if (auto s = space(m->mount)) {
            d.total = s->total;
            d.free = s->free;
        }
        // A later mount on the same point hides the earlier one.
        auto same = std::find_if(disks.begin(), disks.end(), [&](DiskEntry const& e) { return e.mount == d.mount; });
        if (same != disks.end())
            *same = std::move(d);
        else
            disks.push_back(std::move(d));
    }
    return disks;
}

std::map<std::string, NetworkInterface> read_interfaces(ProcFolders const& f) {
    std::map<std::string, NetworkInterface> table;
    std::error_code ec;
    for (auto it = fs::directory_iterator(f.sys / "class/net", ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        auto counters = read_counters(it->path());
        if (!counters)
            continue;
        std::error_code real_ec;
        auto const real = fs::canonical(it->path(), real_ec).string();
        NetworkInterface n{.now = *counters, .before = *counters};
        n.is_virtual = !real_ec && real.find("/devices/virtual/") != std::string::npos;
        table.emplace(it->path().filename().string(), n);
    }
    return table;
}

void refresh_interfaces(std::map<std::string, NetworkInterface>& table, ProcFolders const& f) {
    for (auto& [name, n] : table) {
        if (auto fresh = read_counters(f.sys / "class/net" / name)) {
            n.before = n.now;
            n.now = *fresh;
        }
    }
}

std::vector<Sensor> read_sensors(ProcFolders const& f) {
    std::map<std::string, Sensor, std::less<>> zones;  // by folder name
    std::error_code ec;
    auto milli = [](fs::path const& p) -> std::optional<float> {
        auto text = read_file_text(p);
        if (!text)
            return std::nullopt;
        char* end = nullptr;
        long long v = std::strtoll(text->c_str(), &end, 10);
        if (end == text->c_str())
            return std::nullopt;
        return float(double(v) / 1000.0);
    };
    for (auto it = fs::directory_iterator(f.sys / "class/thermal", ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        auto const name = it->path().filename().string();
        if (!name.starts_with("thermal_zone"))
            continue;
        Sensor s;
        auto type = read_file_text(it->path() / "type");
        s.label = type ? std::string(type->substr(0, type->find('\n'))) : name;
        s.celsius = milli(it->path() / "temp");
        for (int i = 0; i < 32; ++i) {
            auto trip = read_file_text(it->path() / ("trip_point_" + std::to_string(i) + "_type"));
            if (!trip)
                break;
            if (trip->starts_with("critical")) {
                s.critical = milli(it->path() / ("trip_point_" + std::to_string(i) + "_temp"));
                break;
            }
        }
        zones.emplace(name, std::move(s));
    }
    // thermal_zone10 after thermal_zone9.
    std::vector<std::pair<std::string, Sensor>> ordered(zones.begin(), zones.end());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](auto const& a, auto const& b) { return a.first.size() < b.first.size(); });
    std::vector<Sensor> sensors;
    for (auto& [name, s] : ordered)
        sensors.push_back(std::move(s));
    return sensors;
}

std::array<double, 3> read_load(ProcFolders const& f) {
    std::array<double, 3> load{0, 0, 0};
    if (auto text = read_file_text(f.proc / "loadavg")) {
        std::istringstream in(*text);
        for (auto& v : load)
            if (!(in >> v))
                v = 0;
    }
    return load;
}

std::map<std::string, std::string> parse_os_release(std::string_view text) {
    std::map<std::string, std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        auto eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos)
            continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            std::string inner;
            for (std::size_t i = 1; i + 1 < value.size(); ++i) {
                if (value[i] == '\\' && i + 2 < value.size())
                    ++i;
                inner += value[i];
            }
            value = std::move(inner);
        }
        out[line.substr(0, eq)] = value;
    }
    return out;
}

std::optional<std::size_t> parse_physical_cores(std::string_view cpuinfo) {
    std::set<std::pair<std::string, std::string>> cores;
    std::string physical;
    std::istringstream in{std::string(cpuinfo)};
    for (std::string line; std::getline(in, line);) {
        auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (key == "physical id")
            physical = value;
        else if (key == "core id")
            cores.emplace(physical, value);
    }
    if (cores.empty())
        return std::nullopt;
    return cores.size();
}

OsFacts read_os_facts(ProcFolders const& f, fs::path const& os_release, std::int64_t now_unix) {
    OsFacts facts;
    auto release = parse_os_release(read_file_text(os_release).value_or(""));
    auto value = [&](char const* key) -> std::optional<std::string> {
        auto it = release.find(key);
        return it == release.end() ? std::nullopt : std::optional(it->second);
    };
    facts.name = value("NAME").value_or("Linux");
    facts.version = value("VERSION_ID").value_or("");
    facts.long_name = value("PRETTY_NAME");
    utsname u{};
    if (::uname(&u) == 0) {
        facts.kernel = u.release;
        std::string_view const machine = u.machine;
        if (machine == "x86_64")
            facts.arch = "x86_64";
        else if (machine == "aarch64" || machine == "arm64")
            facts.arch = "arm64";
        else if (machine == "i386" || machine == "i686")
            facts.arch = "x86";
        else if (machine.starts_with("arm"))
            facts.arch = "arm";
        else if (machine.starts_with("mips"))
            facts.arch = "mips";
        else if (machine.starts_with("ppc"))
            facts.arch = "powerpc";
    }
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0 && host[0])
        facts.host = host;
    if (auto up = read_file_text(f.proc / "uptime"))
        facts.uptime = std::uint64_t(std::max(0.0, std::strtod(up->c_str(), nullptr)));
    facts.boot = now_unix > std::int64_t(facts.uptime) ? std::uint64_t(now_unix) - facts.uptime : 0;
    return facts;
}

}  // namespace zelvo::system_monitor
