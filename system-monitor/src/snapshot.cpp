/*
 * Turns gathered figures into the JSON parts of the snapshot, and derives the Windows version
 * texts, architecture name and swap from raw values. The span from elapsed_seconds is meant for
 * interface_rows, where its lower bound keeps the rates from dividing by zero. Names and labels go
 * through decode_utf8_lossy first, because dumping invalid UTF-8 makes the JSON library throw. An
 * absent optional becomes null, which keeps unknown apart from zero.
 */
#include "system-monitor/src/snapshot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/text.h"

namespace zelvo::system_monitor {
namespace {

using nlohmann::json;

std::uint64_t per_second(std::uint64_t now, std::uint64_t before, double elapsed) {
    // The counters are unsigned, so the comparison must come before the subtraction: 10 after
    // 900000 would otherwise wrap to a huge number.
    double const rate = double(now > before ? now - before : 0) / elapsed;
    // The limit is 2 to the 64th; converting a double that large to the integer is undefined. The
    // negated form sends a NaN this way too.
    if (!(rate < 18446744073709551616.0))
        return std::numeric_limits<std::uint64_t>::max();
    return std::uint64_t(rate);
}

json optional_text(std::optional<std::string> const& v) { return v ? json(text::decode_utf8_lossy(*v)) : json(nullptr); }

json optional_float(std::optional<float> v) { return v ? json(double(*v)) : json(nullptr); }

}  // namespace

double elapsed_seconds(std::chrono::steady_clock::duration between) {
    // Without the lower bound, two snapshots at the same tick would divide by zero; with it, 3
    // bytes read as 3000 per second.
    return std::max(0.001, std::chrono::duration<double>(between).count());
}

bool virtual_by_name(std::string_view name) {
    // The prefix is matched in its exact case, "loopback" in any case and anywhere in the name.
    return name.starts_with("vEthernet") || text::ascii_lower(name).find("loopback") != std::string::npos;
}

// Rows follow the map's name order. The system's flag or the name rule is enough to make an
// interface virtual.
json interface_rows(std::map<std::string, NetworkInterface> const& table, double elapsed) {
    auto rows = json::array();
    for (auto const& [name, n] : table)
        rows.push_back({{"name", text::decode_utf8_lossy(name)},
                        {"rx_per_s", per_second(n.now.rx, n.before.rx, elapsed)},
                        {"tx_per_s", per_second(n.now.tx, n.before.tx, elapsed)},
                        {"rx_total", n.now.rx},
                        {"tx_total", n.now.tx},
                        {"virtual", n.is_virtual || virtual_by_name(name)}});
    return rows;
}

json cpu_object(SystemPicture const& p) {
    std::uint64_t mhz = p.whole.mhz;
    // The mean of the CPUs stands in for a whole-machine clock of 0: 2000 and 3001 give 2500, the
    // half dropped. With no CPUs it stays 0 instead of dividing by zero.
    if (mhz == 0 && !p.cpus.empty()) {
        std::uint64_t sum = 0;
        for (auto const& c : p.cpus)
            sum += c.mhz;
        mhz = sum / p.cpus.size();
    }
    auto cores = json::array();
    for (auto const& c : p.cpus)
        cores.push_back({{"usage", double(c.usage)}, {"mhz", c.mhz}});
    return {{"usage", double(p.whole.usage)},
            {"brand", p.cpus.empty() ? std::string() : text::decode_utf8_lossy(p.cpus.front().brand)},
            {"mhz", mhz},
            {"cores", std::move(cores)},
            {"physical", p.physical_cores ? json(*p.physical_cores) : json(nullptr)},
            {"logical", p.cpus.size()}};
}

json memory_object(MemoryFigures const& m) {
    // The guard keeps the unsigned difference from wrapping when more is reported available than
    // the total.
    return {{"total", m.total},
            {"used", m.total > m.available ? m.total - m.available : 0},
            {"available", m.available},
            {"swap_total", m.swap_total},
            {"swap_used", m.swap_used}};
}

json disk_rows(std::vector<DiskEntry> const& disks) {
    auto rows = json::array();
    for (auto const& d : disks)
        rows.push_back({{"name", text::decode_utf8_lossy(d.name)},
                        {"mount", text::decode_utf8_lossy(d.mount)},
                        {"fs", text::decode_utf8_lossy(d.fs)},
                        {"kind", d.kind},
                        {"total", d.total},
                        // Some file systems report more free than total; the page's used is the difference.
                        {"free", std::min(d.free, d.total)},
                        {"removable", d.removable}});
    return rows;
}

// A sensor without a reading keeps its row, with null for the figure.
json sensor_rows(std::vector<Sensor> const& sensors) {
    auto rows = json::array();
    for (auto const& s : sensors)
        rows.push_back({{"label", text::decode_utf8_lossy(s.label)},
                        {"c", optional_float(s.celsius)},
                        {"critical", optional_float(s.critical)}});
    return rows;
}

json os_object(OsFacts const& f) {
    return {{"name", text::decode_utf8_lossy(f.name)},
            {"version", text::decode_utf8_lossy(f.version)},
            {"long", optional_text(f.long_name)},
            {"kernel", optional_text(f.kernel)},
            {"host", optional_text(f.host)},
            {"arch", optional_text(f.arch)},
            {"uptime", f.uptime},
            {"boot", f.boot}};
}

WindowsVersion windows_version(std::optional<std::string> const& build, std::optional<std::uint32_t> major,
                               std::optional<std::string> const& product) {
    std::uint64_t build_number = 0;
    // stoull alone would read "22631a" as 22631 and throw on text without leading digits.
    bool const numeric = build && !build->empty() &&
                         std::all_of(build->begin(), build->end(), [](char c) { return c >= '0' && c <= '9'; });
    // At most 18 digits always fit 64 bits, so stoull cannot overflow. A longer number leaves 0
    // and counts as older than 11.
    if (numeric && build->size() < 19)
        build_number = std::stoull(*build);
    bool const eleven = build_number >= 22000;
    WindowsVersion v;
    v.version = std::to_string(eleven ? 11u : major.value_or(0)) + " (" + build.value_or("") + ")";
    v.kernel = build;
    if (product) {
        std::string name = *product;
        // The trailing space belongs to the match, so a bare "Windows 10" stays. Both texts are 11
        // characters long, so at + 11 resumes just behind the replacement.
        if (eleven)
            for (auto at = name.find("Windows 10 "); at != std::string::npos; at = name.find("Windows 10 ", at + 11))
                name.replace(at, 11, "Windows 11 ");
        v.long_name = std::move(name);
    }
    return v;
}

std::optional<std::string> windows_architecture(unsigned code) {
    switch (code) {
    case 0: return "x86";
    case 1: return "mips";
    case 2: return "alpha";
    case 3: return "powerpc";
    case 5:
    case 13: return "arm";
    case 6: return "ia64";
    case 7: return "alpha64";
    case 9: return "x86_64";
    case 10:
    case 14: return "ia32";
    case 12: return "arm64";
    default: return std::nullopt;
    }
}

SwapFigures windows_swap(std::uint64_t page_size, std::uint64_t commit_limit, std::uint64_t commit_total,
                         std::uint64_t physical_total) {
    // Comparing first keeps the subtraction from wrapping. With 1572864 pages against 1048576,
    // 524288 pages of 4096 bytes remain, which is 2 GiB.
    auto beyond = [&](std::uint64_t pages) { return pages > physical_total ? (pages - physical_total) * page_size : 0; };
    return {beyond(commit_limit), beyond(commit_total)};
}

}  // namespace zelvo::system_monitor
