#include "system-monitor/src/linux/autostart.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "base/text.h"

namespace zelvo::system_monitor {
namespace fs = std::filesystem;
namespace {

// The escapes of desktop-entry string values.
std::string unescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (char c = value[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default: out += '\\', out += c;
        }
    }
    return out;
}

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

}  // namespace

std::optional<DesktopEntry> parse_desktop_entry(std::string_view text) {
    std::istringstream in{std::string(text)};
    bool in_group = false, seen_group = false;
    DesktopEntry entry;
    for (std::string line; std::getline(in, line);) {
        std::string_view l = text::trim(line);
        if (l.empty() || l.front() == '#')
            continue;
        if (l.front() == '[') {
            in_group = l == "[Desktop Entry]";
            seen_group = seen_group || in_group;
            continue;
        }
        if (!in_group)
            continue;
        auto eq = l.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view key = text::trim(l.substr(0, eq));
        std::string value = unescape(text::trim(l.substr(eq + 1)));
        if (key == "Name")
            entry.name = value;
        else if (key == "Exec")
            entry.exec = value;
        else if (key == "Hidden")
            entry.hidden = value == "true";
    }
    if (!seen_group)
        return std::nullopt;
    return entry;
}

AutostartFolders autostart_folders() {
    AutostartFolders f;
    f.user = fs::path(env_or("XDG_CONFIG_HOME", home_folder() + "/.config")) / "autostart";
    std::string dirs = env_or("XDG_CONFIG_DIRS", "/etc/xdg");
    for (std::size_t start = 0; start <= dirs.size();) {
        auto end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        if (end > start)
            f.system.push_back(fs::path(dirs.substr(start, end - start)) / "autostart");
        start = end + 1;
    }
    if (passwd const* pw = ::getpwuid(::geteuid()))
        f.user_name = pw->pw_name;
    else
        f.user_name = env_or("USER", "");
    return f;
}

nlohmann::json startup_items(AutostartFolders const& folders) {
    struct Found {
        fs::path file;
        bool user;
    };
    // The first folder holding a file name wins: the user's, then the system
    // folders in order of importance.
    std::map<std::string, Found> by_id;
    auto scan = [&](fs::path const& dir, bool user) {
        std::error_code ec;
        for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            auto name = it->path().filename().string();
            if (name.ends_with(".desktop") && it->is_regular_file(ec))
                by_id.try_emplace(name, Found{it->path(), user});
        }
    };
    scan(folders.user, true);
    for (auto const& dir : folders.system)
        scan(dir, false);

    auto items = nlohmann::json::array();
    for (auto const& [id, found] : by_id) {
        std::ifstream in(found.file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        auto entry = parse_desktop_entry(text.str());
        if (!entry || entry->hidden)
            continue;
        items.push_back({{"Name", text::decode_utf8_lossy(entry->name.value_or(id.substr(0, id.size() - 8)))},
                         {"Command", text::decode_utf8_lossy(entry->exec)},
                         {"Location", text::decode_utf8_lossy(found.file.parent_path().string())},
                         {"User", found.user ? folders.user_name : std::string("All Users")}});
    }
    return items;
}

}  // namespace zelvo::system_monitor
