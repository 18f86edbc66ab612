// The platform's programs installed on this computer, from the Uninstall
// entries that a PowerShell script reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelvo::dorvan {

// The PowerShell text that prints the matching entries as one JSON array.
std::string const& scan_script();

// The parent folder of a Windows or POSIX path; none for an empty text or a
// bare root ("C:\", "/"). "app.exe" has the empty parent. Pure.
std::optional<std::string> parent_folder(std::string_view path);

// An entry without an install location gets the folder of its icon's program.
nlohmann::json fill_location_from_icon(nlohmann::json app);

// The list in PowerShell's output: an array, or one object as a list of one;
// anything else is the empty list. Byte-order marks and white space around
// the text are ignored.
nlohmann::json parse_scan_output(std::string_view output);

// Runs the scan; the empty list when PowerShell cannot be run.
nlohmann::json scan_installed_apps();

}  // namespace zelvo::dorvan
