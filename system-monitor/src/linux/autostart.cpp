#include "system-monitor/src/linux/autostart.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "base/text.h"
#include "base/xdg.h"

namespace zelvo::system_monitor {
namespace fs = std::filesystem;
namespace {

std::string env_or(char const* name, std::string fallback) {
    char const* v = std::getenv(name);
    return v && *v ? std::string(v) : std::move(fallback);
}

std::string home_folder() {
    if (char const* h = std::getenv("HOME"); h && *h)
        return h;
    if (passwd const* pw = ::getpwuid(::getuid()))
        return pw->pw_dir;
    return "/";
}

DesktopEntry entry_of(xdg::EntryKeys const& keys) {
    DesktopEntry entry;
    if (auto name = keys.find("Name"); name != keys.end())
        entry.name = name->second;
    if (auto exec = keys.find("Exec"); exec != keys.end())
        entry.exec = exec->second;
    if (auto hidden = keys.find("Hidden"); hidden != keys.end())
        entry.hidden = hidden->second == "true";
    return entry;
}

}  // namespace

std::optional<DesktopEntry> parse_desktop_entry(std::string_view text) {
    auto keys = xdg::desktop_entry_keys(text);
    if (!keys)
        return std::nullopt;
    return entry_of(*keys);
}

AutostartFolders autostart_folders() {
    AutostartFolders f;
    f.user = fs::path(env_or("XDG_CONFIG_HOME", home_folder() + "/.config")) / "autostart";
    char const* dirs = std::getenv("XDG_CONFIG_DIRS");
    for (auto const& dir : xdg::folder_list(dirs ? std::optional<std::string>(dirs) : std::nullopt, "/etc/xdg"))
        f.system.push_back(dir / "autostart");
    if (passwd const* pw = ::getpwuid(::geteuid()))
        f.user_name = pw->pw_name;
    else
        f.user_name = env_or("USER", "");
    return f;
}

nlohmann::json startup_items(AutostartFolders const& folders) {
    // The user's folder first, then the system folders in order of importance.
    std::vector<fs::path> searched{folders.user};
    searched.insert(searched.end(), folders.system.begin(), folders.system.end());

    auto items = nlohmann::json::array();
    for (auto const& [id, found] : xdg::desktop_entry_files(searched)) {
        auto keys = xdg::read_desktop_entry(found.path);
        if (!keys)
            continue;
        auto const entry = entry_of(*keys);
        if (entry.hidden)
            continue;
        items.push_back({{"Name", text::decode_utf8_lossy(entry.name.value_or(id.substr(0, id.size() - 8)))},
                         {"Command", text::decode_utf8_lossy(entry.exec)},
                         {"Location", text::decode_utf8_lossy(found.path.parent_path().string())},
                         {"User", found.folder == 0 ? folders.user_name : std::string("All Users")}});
    }
    return items;
}

}  // namespace zelvo::system_monitor
