#include "terminal/src/shells.h"

#include <algorithm>
#include <set>

#include "base/unicode_class.h"

namespace zelvo::terminal {

nlohmann::json to_json(ShellInfo const& shell) {
    return {{"id", shell.id}, {"name", shell.name}, {"path", shell.path}};
}

std::vector<ShellInfo> windows_shells(std::optional<std::string> const& system_root, PathExists const& exists) {
    std::string const root = system_root.value_or("C:\\Windows");
    std::vector<ShellInfo> out;
    auto add_if = [&](char const* id, char const* name, std::string path) {
        if (exists(path))
            out.push_back({id, name, std::move(path)});
    };
    add_if("powershell", "shell-ps", root + "\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    for (char const* pwsh : {"C:\\Program Files\\PowerShell\\7\\pwsh.exe", "C:\\Program Files\\PowerShell\\6\\pwsh.exe"}) {
        if (exists(pwsh)) {
            out.push_back({"pwsh", "shell-ps7", pwsh});
            break;
        }
    }
    out.push_back({"cmd", "shell-cmd", root + "\\System32\\cmd.exe"});
    add_if("wsl", "shell-wsl", root + "\\System32\\wsl.exe");
    add_if("gitbash", "shell-gitbash", "C:\\Program Files\\Git\\bin\\bash.exe");
    return out;
}

std::vector<ShellInfo> unix_shells(std::string_view etc_shells, std::optional<std::string> const& login_shell,
                                   PathExists const& exists) {
    std::vector<std::string> paths;
    for (std::size_t start = 0; start < etc_shells.size();) {
        auto end = etc_shells.find('\n', start);
        if (end == std::string_view::npos)
            end = etc_shells.size();
        std::string_view line = etc_shells.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.starts_with('/'))
            paths.emplace_back(line);
    }
    // The login shell leads when it is a listed shell (not nologin or false).
    if (login_shell) {
        auto listed = std::find(paths.begin(), paths.end(), *login_shell);
        if (listed != paths.end())
            std::rotate(paths.begin(), listed, listed + 1);
    }
    paths.emplace_back("/bin/sh");

    std::vector<ShellInfo> out;
    std::set<std::string> names;
    for (auto const& path : paths) {
        std::string name = path.substr(path.rfind('/') + 1);
        if (name.empty() || names.contains(name))
            continue;
        // sh is there on every system; the others only when installed.
        if (path != "/bin/sh" && !exists(path))
            continue;
        names.insert(name);
        out.push_back({name, "shell-" + name, path});
    }
    return out;
}

std::vector<std::string> shell_arguments(std::string_view program) {
    std::string const lower = text::lower_case(program);
    if (lower.ends_with("powershell.exe") || lower.ends_with("pwsh.exe"))
        return {"-NoLogo"};
    if (lower.ends_with("cmd.exe"))
        return {"/k"};
    return {};
}

TerminalSize terminal_size(std::optional<std::uint16_t> rows, std::optional<std::uint16_t> cols) {
    TerminalSize size;
    if (rows)
        size.rows = std::max(*rows, kSmallestSize.rows);
    if (cols)
        size.cols = std::max(*cols, kSmallestSize.cols);
    return size;
}

std::optional<std::string> start_folder(std::optional<std::string> const& cwd, std::optional<std::string> const& home,
                                        PathExists const& is_folder) {
    if (cwd && is_folder(*cwd))
        return cwd;
    return home;
}

}  // namespace zelvo::terminal
