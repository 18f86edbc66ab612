#include "system-monitor/src/gpus.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "base/text.h"
#include "system-monitor/src/numbers.h"

namespace zelvo::system_monitor {
namespace {

using nlohmann::json;

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        out.push_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return out;
}

std::optional<std::uint32_t> parse_u32(std::string_view s) {
    if (s.starts_with('+'))
        s.remove_prefix(1);
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        return std::nullopt;
    return v;
}

// The text after the first `marker`, up to the next `marker` or the end.
std::optional<std::string_view> after(std::string_view name, std::string_view marker) {
    auto at = name.find(marker);
    if (at == std::string_view::npos)
        return std::nullopt;
    auto rest = name.substr(at + marker.size());
    return rest.substr(0, rest.find(marker));
}

std::string_view cut_phys(std::string_view s) { return s.substr(0, s.find("_phys")); }

std::vector<json> list_of(json const& object, char const* key) {
    if (!object.is_object() || !object.contains(key) || object[key].is_null())
        return {};
    json const& v = object[key];
    if (v.is_array())
        return std::vector<json>(v.begin(), v.end());
    return {v};
}

std::string text_of(json const& item, char const* key) {
    return item.is_object() && item.contains(key) && item[key].is_string() ? item[key].get<std::string>() : std::string();
}

double number_of(json const& item, char const* key) {
    if (!item.is_object() || !item.contains(key))
        return 0;
    json const& v = item[key];
    if (v.is_number())
        return v.get<double>();
    if (v.is_string())
        return parse_f64(v.get<std::string>()).value_or(0);
    return 0;
}

json value_or_null(json const& item, char const* key) {
    return item.is_object() && item.contains(key) ? item[key] : json(nullptr);
}

double or_zero(std::optional<double> v) { return v.value_or(0); }

}  // namespace

std::vector<std::string> nvidia_query_args() {
    return {
        "--query-gpu=index,name,utilization.gpu,memory.used,memory.total,temperature.gpu,driver_version,pci.bus_id,"
        "utilization.encoder,utilization.decoder",
        "--format=csv,noheader,nounits"};
}

std::vector<std::string> nvidia_pmon_args() { return {"pmon", "-c", "1", "-s", "u"}; }

std::vector<json> parse_nvidia_query(std::string_view output) {
    std::vector<json> rows;
    for (auto line : lines_of(output)) {
        std::vector<std::string> f;
        for (std::size_t start = 0;;) {
            auto comma = line.find(',', start);
            f.emplace_back(text::trim(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
            if (comma == std::string_view::npos)
                break;
            start = comma + 1;
        }
        if (f.size() < 8)
            continue;
        double const util = or_zero(parse_f64(f[2]));
        auto const temp = parse_f64(f[5]);
        rows.push_back({{"id", "nv" + f[0]},
                        {"vendor", "nvidia"},
                        {"name", f[1]},
                        {"util", util},
                        {"engines",
                         {{"3D", util},
                          {"VideoEncode", f.size() > 8 ? or_zero(parse_f64(f[8])) : 0.0},
                          {"VideoDecode", f.size() > 9 ? or_zero(parse_f64(f[9])) : 0.0}}},
                        {"ded_used", or_zero(parse_f64(f[3])) * 1048576.0},
                        {"ded_total", or_zero(parse_f64(f[4])) * 1048576.0},
                        {"temp", temp ? json(*temp) : json(nullptr)},
                        {"driver", f[6]},
                        {"location", f[7]}});
    }
    return rows;
}

void add_pmon_loads(std::string_view output, ProcessLoads& loads) {
    for (auto line : lines_of(output)) {
        if (line.starts_with('#'))
            continue;
        auto const w = text::split_white_space(line);
        if (w.size() < 4)
            continue;
        auto pid = parse_u32(w[1]);
        auto load = parse_f64(w[3]);
        if (!pid || !load)
            continue;
        auto& entry = loads[std::to_string(*pid)];  // 0 when new
        entry = std::max(entry, *load);
    }
}

std::string windows_gpu_script() {
    return
        "$ErrorActionPreference='SilentlyContinue';[Console]::OutputEncoding=[Text.Encoding]::UTF8;"
        "$e=@(Get-CimInstance Win32_PerfFormattedData_GPUPerformanceCounters_GPUEngine | Select-Object "
        "Name,UtilizationPercentage);$m=@(Get-CimInstance Win32_PerfFormattedData_GPUPerformanceCounters_GPUAdapterMemory"
        " | Select-Object Name,DedicatedUsage,SharedUsage);$v=@(Get-CimInstance Win32_VideoController | Select-Object "
        "Name,DriverVersion,@{n='DriverDate';e={if($_.DriverDate){$_.DriverDate.ToString('yyyy-MM-dd')}}},AdapterRAM,"
        "PNPDeviceID);[pscustomobject]@{e=$e;m=$m;v=$v} | ConvertTo-Json -Depth 4 -Compress";
}

void merge_windows_answer(json const& answer, std::vector<json>& rows, ProcessLoads& loads, std::uint64_t total_memory) {
    std::vector<std::string> order;
    std::map<std::string, json> engines;  // LUID -> engine type -> percent
    std::map<std::uint32_t, std::map<std::string, double>> per_process;
    for (auto const& item : list_of(answer, "e")) {
        std::string const name = text_of(item, "Name");
        double const load = item.is_object() && item.contains("UtilizationPercentage") &&
                                    item["UtilizationPercentage"].is_number()
                                ? item["UtilizationPercentage"].get<double>()
                                : 0.0;
        std::string const luid(after(name, "_luid_").transform(cut_phys).value_or(""));
        std::string const type(after(name, "engtype_").value_or("Other"));
        if (luid.empty())
            continue;
        if (std::find(order.begin(), order.end(), luid) == order.end())
            order.push_back(luid);
        json& table = engines[luid];
        double const present = table.contains(type) ? table[type].get<double>() : 0.0;
        table[type] = std::min(100.0, present + load);
        if (name.size() > 3 && name.starts_with("pid_")) {
            std::string_view rest = std::string_view(name).substr(4);
            if (auto pid = parse_u32(rest.substr(0, rest.find('_'))))
                per_process[*pid][type] += load;
        }
    }
    for (auto const& [pid, sums] : per_process) {
        double top = 0;
        for (auto const& [type, sum] : sums)
            top = std::max(top, sum);
        loads[std::to_string(pid)] = std::min(100.0, top);
    }

    struct Memory {
        double dedicated = 0, shared = 0;
    };
    std::map<std::string, Memory> memory;
    for (auto const& item : list_of(answer, "m")) {
        std::string const name = text_of(item, "Name");
        std::string const luid(after(name, "luid_").transform(cut_phys).value_or(""));
        memory[luid].dedicated += number_of(item, "DedicatedUsage");
        memory[luid].shared += number_of(item, "SharedUsage");
    }

    std::vector<json> controllers;
    for (auto const& item : list_of(answer, "v"))
        if (text_of(item, "Name").find("Basic Render") == std::string::npos)
            controllers.push_back(item);

    double const shared_total = double(total_memory) / 2;
    std::size_t index = 0;
    for (auto const& luid : order) {
        json const& table = engines[luid];
        if (table.empty())
            continue;
        json const controller = index < controllers.size() ? controllers[index] : json::object();
        ++index;
        std::string const name = controller.contains("Name") && controller["Name"].is_string()
                                     ? controller["Name"].get<std::string>()
                                     : std::string("GPU");
        auto const mem = memory.contains(luid) ? memory[luid] : Memory{};
        auto nvidia = std::find_if(rows.begin(), rows.end(),
                                   [&](json const& r) { return r["name"] == name && r["vendor"] == "nvidia"; });
        if (nvidia != rows.end()) {
            (*nvidia)["engines"] = table;
            (*nvidia)["shared_used"] = mem.shared;
            (*nvidia)["shared_total"] = shared_total;
            continue;
        }
        double util = 0;
        for (auto const& [type, v] : table.items())
            util = std::max(util, v.get<double>());
        rows.push_back({{"id", luid},
                        {"vendor", "windows"},
                        {"name", name},
                        {"util", util},
                        {"engines", table},
                        {"ded_used", mem.dedicated},
                        {"ded_total", controller.contains("AdapterRAM") && controller["AdapterRAM"].is_number()
                                          ? controller["AdapterRAM"].get<double>()
                                          : 0.0},
                        {"shared_used", mem.shared},
                        {"shared_total", shared_total},
                        {"temp", nullptr},
                        {"driver", value_or_null(controller, "DriverVersion")},
                        {"driver_date", value_or_null(controller, "DriverDate")},
                        {"location", value_or_null(controller, "PNPDeviceID")}});
    }
}

json initial_gpu_snapshot() { return {{"gpus", json::array()}, {"procs", json::object()}}; }

json gpu_snapshot(std::vector<json> rows, ProcessLoads const& loads, std::uint64_t unix_seconds) {
    json procs = json::object();
    for (auto const& [pid, load] : loads)
        procs[pid] = load;
    return {{"gpus", json(std::move(rows))}, {"procs", std::move(procs)}, {"t", unix_seconds}};
}

}  // namespace zelvo::system_monitor
