/*
 * Turns the text of two systemctl listings into one JSON array of services. read_services runs
 * both commands; parse_list_units and parse_unit_files cut the output into rows and a
 * unit-to-state map, and service_list merges them, with loaded units taking precedence over
 * installed files. Unit names keep their ".service" suffix as keys throughout and lose it only in
 * the output.
 */
#include "system-monitor/src/linux/services.h"

#include <chrono>
#include <optional>

#include "base/process.h"
#include "base/text.h"

namespace zelvo::system_monitor {
namespace {

constexpr std::string_view kSuffix = ".service";

// The views point into the text given, which must outlive them. A final newline adds no empty last
// line.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto end = text.find('\n');
        out.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return out;
}

// Cuts the first white-space separated word off `rest`.
std::string_view next_word(std::string_view& rest) {
    // With only blanks left the word comes back empty and rest ends up empty, so callers detect a
    // short line by an empty word.
    std::size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t'))
        ++i;
    std::size_t start = i;
    while (i < rest.size() && rest[i] != ' ' && rest[i] != '\t')
        ++i;
    auto word = rest.substr(start, i - start);
    rest = rest.substr(i);
    return word;
}

std::string_view bare_name(std::string_view unit) {
    return unit.ends_with(kSuffix) ? unit.substr(0, unit.size() - kSuffix.size()) : unit;
}

bool is_template(std::string_view unit) { return unit.ends_with("@" + std::string(kSuffix)); }

// Gives nullopt alike when the program cannot be run, takes over 15 seconds or exits with failure.
std::optional<std::string> run_systemctl(std::vector<std::string> args) {
    process::Command c{.program = "systemctl", .args = std::move(args)};
    // Keeps colour codes out of the text, which would otherwise stick to the words being compared.
    c.environment_additions = {{"SYSTEMD_COLORS", "0"}, {"SYSTEMD_PAGER", ""}};
    auto outcome = process::run(c, std::chrono::seconds(15));
    if (!outcome || !outcome->success())
        return std::nullopt;
    return outcome->out;
}

}  // namespace

std::vector<UnitRow> parse_list_units(std::string_view output) {
    std::vector<UnitRow> rows;
    for (auto line : lines(output)) {
        std::string_view rest = line;
        auto unit = next_word(rest);
        // Failed units carry a marker in front where plain output was not asked for.
        if (unit == "\xE2\x97\x8F" || unit == "*")
            unit = next_word(rest);
        if (!unit.ends_with(kSuffix))
            continue;
        // Braced initialisers are evaluated left to right, which these calls rely on: each
        // next_word moves rest on, and what remains is the description, spaces included.
        UnitRow row{std::string(unit), std::string(next_word(rest)), std::string(next_word(rest)),
                    std::string(next_word(rest)), std::string(text::trim(rest))};
        // Fewer than four words is no unit row; an empty description is allowed.
        if (row.sub.empty())
            continue;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::map<std::string, std::string> parse_unit_files(std::string_view output) {
    std::map<std::string, std::string> files;
    for (auto line : lines(output)) {
        std::string_view rest = line;
        auto unit = next_word(rest);
        auto state = next_word(rest);
        if (unit.ends_with(kSuffix) && !state.empty())
            files.emplace(unit, state);
    }
    return files;
}

// Anything not listed, "failed" and "inactive" included, counts as Stopped.
std::string_view service_status(std::string_view active) {
    if (active == "active" || active == "reloading")
        return "Running";
    if (active == "activating")
        return "StartPending";
    if (active == "deactivating")
        return "StopPending";
    return "Stopped";
}

// "disabled", "static" and an empty state for a unit without a known file all end up as Manual.
std::string_view start_type(std::string_view file_state) {
    if (file_state == "enabled" || file_state == "enabled-runtime")
        return "Automatic";
    if (file_state == "masked" || file_state == "masked-runtime")
        return "Disabled";
    return "Manual";
}

nlohmann::json service_list(std::vector<UnitRow> const& units, std::map<std::string, std::string> const& files) {
    // The unit's own entry wins over its template's. The returned view points into files, so it
    // stays valid while the rows are built.
    auto file_state = [&](std::string const& unit) -> std::string_view {
        if (auto it = files.find(unit); it != files.end())
            return it->second;
        // An instance ("getty@tty1.service") is enabled through its template.
        if (auto at = unit.find('@'); at != std::string::npos)
            if (auto it = files.find(unit.substr(0, at + 1) + std::string(kSuffix)); it != files.end())
                return it->second;
        return "";
    };
    // Keyed by unit, so the list comes out sorted and a unit present in both inputs appears once.
    std::map<std::string, nlohmann::json> by_name;
    for (auto const& u : units) {
        if (u.load == "not-found")
            continue;
        by_name[u.unit] = {{"Name", bare_name(u.unit)},
                           {"DisplayName", u.description.empty() ? std::string(bare_name(u.unit)) : u.description},
                           {"Status", service_status(u.active)},
                           {"StartType", start_type(file_state(u.unit))}};
    }
    // Adds what is installed but not loaded. Such a service cannot be running, so its status is
    // fixed.
    for (auto const& [unit, state] : files) {
        if (is_template(unit) || by_name.contains(unit))
            continue;
        by_name[unit] = {{"Name", bare_name(unit)},
                         {"DisplayName", bare_name(unit)},
                         {"Status", "Stopped"},
                         {"StartType", start_type(state)}};
    }
    auto list = nlohmann::json::array();
    for (auto& [unit, row] : by_name)
        list.push_back(std::move(row));
    return list;
}

nlohmann::json read_services() {
    auto units = run_systemctl({"list-units", "--type=service", "--all", "--plain", "--no-legend", "--no-pager"});
    if (!units)
        return nlohmann::json::array();
    auto files = run_systemctl({"list-unit-files", "--type=service", "--plain", "--no-legend", "--no-pager"});
    // A failed second listing costs only the start types, which all become Manual, and the
    // services that are not loaded.
    return service_list(parse_list_units(*units), files ? parse_unit_files(*files) : std::map<std::string, std::string>{});
}

}  // namespace zelvo::system_monitor
