#include "system-monitor/src/linux/machine.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace zelvo::system_monitor {
namespace fs = std::filesystem;
namespace {

std::optional<std::string> read_text(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return std::move(out).str();
}

std::optional<std::uint64_t> read_number(fs::path const& path) {
    auto text = read_text(path);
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
    auto text = read_text(f.proc / "self/mountinfo");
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

}  // namespace zelvo::system_monitor
