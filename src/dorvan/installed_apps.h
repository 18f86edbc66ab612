// The platform's programs installed on this computer: on Windows the
// Uninstall entries that a PowerShell script reads, on Linux the desktop
// entries of the XDG data folders.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The Uninstall entries through PowerShell; the empty list when it cannot be run.
nlohmann::json uninstall_entry_apps();

// The "applications" folders searched for desktop entries, most important
// first: that of the user's data folder (none when it is unknown), then one
// for each folder of the XDG_DATA_DIRS list, by default /usr/local/share and
// /usr/share. Pure.
std::vector<std::filesystem::path> application_folders(std::optional<std::filesystem::path> const& data_home,
                                                       std::optional<std::string> const& data_dirs);

// The desktop entries of `folders` whose desktop file id or Name holds the
// maker word, folder by folder and by id within one. An id found earlier
// hides later files of that id; entries that cannot be read are left out.
nlohmann::json desktop_entry_apps(std::vector<std::filesystem::path> const& folders);

// This system's list: uninstall_entry_apps() on Windows, desktop_entry_apps()
// of the user's application folders on Linux (src/dorvan/<os>/).
nlohmann::json scan_installed_apps();

}  // namespace zelvo::dorvan
