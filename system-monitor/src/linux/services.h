// Services from systemd's own listing, in the shape the page knows: Name,
// DisplayName, Status and StartType with the names services have elsewhere.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelvo::system_monitor {

struct UnitRow {
    std::string unit, load, active, sub, description;
};

// `systemctl list-units --no-legend --plain` lines.
std::vector<UnitRow> parse_list_units(std::string_view output);
// `systemctl list-unit-files --no-legend` lines: unit -> file state.
std::map<std::string, std::string> parse_unit_files(std::string_view output);

std::string_view service_status(std::string_view active_state);
std::string_view start_type(std::string_view file_state);

// Loaded services and installed ones not loaded, by name; templates are not services.
nlohmann::json service_list(std::vector<UnitRow> const& units, std::map<std::string, std::string> const& files);

// Asks systemctl; none when it is missing or fails (no systemd).
nlohmann::json read_services();

}  // namespace zelvo::system_monitor
