// Programs started at sign-in: the desktop entries of the XDG autostart folders.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelvo::system_monitor {

struct DesktopEntry {
    std::optional<std::string> name;
    std::string exec;
    bool hidden = false;
};

// The [Desktop Entry] group of a .desktop file; none without that group.
std::optional<DesktopEntry> parse_desktop_entry(std::string_view text);

struct AutostartFolders {
    std::filesystem::path user;                // $XDG_CONFIG_HOME/autostart
    std::vector<std::filesystem::path> system;  // each of $XDG_CONFIG_DIRS + /autostart, most important first
    std::string user_name;
};

// From the environment, with the XDG defaults (~/.config, /etc/xdg).
AutostartFolders autostart_folders();

// One {Name, Command, Location, User} per entry, by file name; a user entry
// shadows a system one of the same file name, and a hidden entry is left out
// together with what it shadows.
nlohmann::json startup_items(AutostartFolders const& folders);

}  // namespace zelvo::system_monitor
