#include "src/dorvan/installed_apps.h"

#include <algorithm>

#include "base/process.h"
#include "base/text.h"
#include "base/xdg.h"
#include "src/dorvan/maker_word.h"

namespace zelvo::dorvan {
namespace fs = std::filesystem;
namespace {

bool separator(char c) { return c == '\\' || c == '/'; }

std::string_view trim_quotes(std::string_view text) {
    while (!text.empty() && text.front() == '"')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '"')
        text.remove_suffix(1);
    return text;
}

// A missing key reads as empty text, as a missing registry value does.
std::string key_text(xdg::EntryKeys const& keys, std::string_view key) {
    auto it = keys.find(key);
    return it == keys.end() ? std::string() : text::decode_utf8_lossy(it->second);
}

}  // namespace

std::string const& scan_script() {
    // Publisher and key name are joined so the maker word in either selects the entry.
    static std::string const script =
        "[Console]::OutputEncoding=[Text.Encoding]::UTF8;"
        "$r=@();"
        "foreach($p in @("
        "'HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*',"
        "'HKLM:\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*',"
        "'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*')){"
        "foreach($e in @(Get-ItemProperty -Path $p -ErrorAction SilentlyContinue)){"
        "if((([string]$e.Publisher)+' '+([string]$e.PSChildName)) -match '\u0632\u0644\u0648\u0648|zelvo'){"
        "$v=[string]$e.ZelvoVersion;if($v -eq ''){$v=[string]$e.DisplayVersion};"
        "$r+=[pscustomobject][ordered]@{"
        "key=[string]$e.PSChildName;name=[string]$e.DisplayName;version=$v;"
        "location=[string]$e.InstallLocation;icon=[string]$e.DisplayIcon}}}};"
        "ConvertTo-Json -InputObject @($r) -Compress";
    return script;
}

std::optional<std::string> parent_folder(std::string_view path) {
    std::size_t prefix = 0;
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        prefix = 2;
    std::size_t start = prefix;
    while (start < path.size() && separator(path[start]))
        ++start;
    std::size_t end = path.size();
    while (end > start && separator(path[end - 1]))
        --end;
    if (end == start)
        return std::nullopt;  // no component: empty, "C:", "C:\", "/"
    std::size_t cut = end;
    while (cut > start && !separator(path[cut - 1]))
        --cut;
    if (cut == start)
        return std::string(path.substr(0, start));  // the root, drive or nothing
    while (cut > start && separator(path[cut - 1]))
        --cut;
    return std::string(path.substr(0, cut));
}

nlohmann::json fill_location_from_icon(nlohmann::json app) {
    if (!app.is_object())
        return app;
    auto location = app.find("location");
    if (location != app.end() && location->is_string() && !location->get_ref<std::string const&>().empty())
        return app;
    auto icon = app.find("icon");
    if (icon == app.end() || !icon->is_string())
        return app;
    std::string_view path = trim_quotes(icon->get_ref<std::string const&>());
    // "C:\App\app.exe,0": a path and an icon index.
    path = path.substr(0, path.find(','));
    if (auto parent = parent_folder(path))
        app["location"] = *parent;
    return app;
}

nlohmann::json parse_scan_output(std::string_view output) {
    std::string decoded = text::decode_utf8_lossy(output);
    std::string_view body = text::trim(text::strip_bom(decoded));
    auto doc = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    nlohmann::json list = nlohmann::json::array();
    if (doc.is_array())
        list = std::move(doc);
    else if (doc.is_object())
        list.push_back(std::move(doc));
    for (auto& app : list)
        app = fill_location_from_icon(std::move(app));
    return list;
}

nlohmann::json uninstall_entry_apps() {
    process::Command command;
    command.program = "powershell";
    command.args = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", scan_script()};
    command.hidden = true;
    command.out = process::Stream::Capture;
    command.err = process::Stream::Discard;
    auto outcome = process::run(command);
    if (!outcome)
        return nlohmann::json::array();
    return parse_scan_output(outcome->out);
}

std::vector<fs::path> application_folders(std::optional<fs::path> const& data_home,
                                          std::optional<std::string> const& data_dirs) {
    std::vector<fs::path> folders;
    if (data_home)
        folders.push_back(*data_home / "applications");
    for (auto const& dir : xdg::folder_list(data_dirs, "/usr/local/share:/usr/share"))
        folders.push_back(dir / "applications");
    return folders;
}

nlohmann::json desktop_entry_apps(std::vector<fs::path> const& folders) {
    auto const files = xdg::desktop_entry_files(folders);
    std::vector<std::pair<std::string const, xdg::EntryFile> const*> found;
    for (auto const& file : files)
        found.push_back(&file);
    // By id already; the folders' order comes first.
    std::ranges::stable_sort(found, {}, [](auto const* file) { return file->second.folder; });

    auto apps = nlohmann::json::array();
    for (auto const* file : found) {
        auto keys = xdg::read_desktop_entry(file->second.path);
        if (!keys)
            continue;
        std::string id = text::decode_utf8_lossy(file->first);
        std::string name = key_text(*keys, "Name");
        if (!holds_maker_word(id) && !holds_maker_word(name))
            continue;
        apps.push_back(fill_location_from_icon({{"key", std::move(id)},
                                                {"name", std::move(name)},
                                                {"version", key_text(*keys, "X-Zelvo-Version")},
                                                {"location", key_text(*keys, "Path")},
                                                {"icon", key_text(*keys, "Icon")}}));
    }
    return apps;
}

}  // namespace zelvo::dorvan
