#include "system-monitor/src/linux/drm.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include "base/text.h"

namespace zelvo::system_monitor {
namespace fs = std::filesystem;
namespace {

using nlohmann::json;

std::optional<std::string> read_line(fs::path const& p) {
    std::ifstream in(p);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    return std::string(text::trim(line));
}

std::optional<double> read_number(fs::path const& p) {
    auto line = read_line(p);
    if (!line || line->empty())
        return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(line->c_str(), &end);
    if (end == line->c_str())
        return std::nullopt;
    return v;
}

// "00000000:01:00.0" and "0000:01:00.0" name the same slot.
std::string slot_of(std::string_view address) {
    auto colon = address.find(':');
    return text::ascii_lower(colon == std::string_view::npos ? address : address.substr(colon + 1));
}

std::string vendor_name(std::string_view id) {
    if (id == "0x1002")
        return "AMD";
    if (id == "0x10de")
        return "NVIDIA";
    if (id == "0x8086")
        return "Intel";
    return "";
}

std::optional<double> hwmon_temperature(fs::path const& device) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(device / "hwmon", ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (auto milli = read_number(it->path() / "temp1_input"))
            return *milli / 1000.0;
    return std::nullopt;
}

bool is_card(std::string const& name) {
    return name.size() > 4 && name.starts_with("card") &&
           std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void add_drm_adapters(std::vector<json>& rows, ProcFolders const& f, std::uint64_t total_memory) {
    std::set<std::string> listed;
    for (auto const& r : rows)
        if (r.contains("location") && r["location"].is_string())
            listed.insert(slot_of(r["location"].get<std::string>()));

    std::vector<fs::path> cards;
    std::error_code ec;
    for (auto it = fs::directory_iterator(f.sys / "class/drm", ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (is_card(it->path().filename().string()))
            cards.push_back(it->path());
    std::sort(cards.begin(), cards.end(), [](fs::path const& a, fs::path const& b) {
        auto an = a.filename().string(), bn = b.filename().string();
        return an.size() != bn.size() ? an.size() < bn.size() : an < bn;
    });

    for (auto const& card : cards) {
        std::error_code real_ec;
        fs::path const device = fs::canonical(card / "device", real_ec);
        if (real_ec)
            continue;
        std::string const address = device.filename().string();
        if (!listed.insert(slot_of(address)).second)
            continue;
        std::string const vendor = vendor_name(read_line(device / "vendor").value_or(""));
        std::string const device_id = read_line(device / "device").value_or("");
        std::string name = vendor.empty() ? "GPU" : vendor + " GPU";
        if (!device_id.empty())
            name += " " + device_id;
        auto const busy = read_number(device / "gpu_busy_percent");
        json engines = json::object();
        if (busy)
            engines["3D"] = std::min(100.0, *busy);
        json driver = nullptr;
        auto const driver_path = fs::read_symlink(device / "driver", real_ec);
        if (!real_ec)
            driver = driver_path.filename().string();
        auto const temp = hwmon_temperature(device);
        rows.push_back({{"id", address},
                        {"vendor", "drm"},
                        {"name", name},
                        {"util", busy ? std::min(100.0, *busy) : 0.0},
                        {"engines", engines},
                        {"ded_used", read_number(device / "mem_info_vram_used").value_or(0)},
                        {"ded_total", read_number(device / "mem_info_vram_total").value_or(0)},
                        {"shared_used", read_number(device / "mem_info_gtt_used").value_or(0)},
                        {"shared_total", double(total_memory) / 2},
                        {"temp", temp ? json(*temp) : json(nullptr)},
                        {"driver", driver},
                        {"driver_date", nullptr},
                        {"location", address}});
    }
}

}  // namespace zelvo::system_monitor
