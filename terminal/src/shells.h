// Which shells a terminal session can start, and how each is started. Pure:
// the file system and the environment come in as arguments.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelvo::terminal {

struct ShellInfo {
    std::string id;
    std::string name;  // the page's label key: "shell-ps"
    std::string path;
};
nlohmann::json to_json(ShellInfo const& shell);

using PathExists = std::function<bool(std::string const& path)>;

// The Windows table, in its order: PowerShell, PowerShell 7 (or 6), cmd
// (always), WSL, Git Bash. `system_root` unset means "C:\Windows".
std::vector<ShellInfo> windows_shells(std::optional<std::string> const& system_root, PathExists const& exists);

// The shells of /etc/shells (its text) that exist, the login shell first when
// it is one of them, and /bin/sh always among them; one entry per program name, so /bin/bash and
// /usr/bin/bash are listed once.
std::vector<ShellInfo> unix_shells(std::string_view etc_shells, std::optional<std::string> const& login_shell,
                                   PathExists const& exists);

// The argument a shell gets from the lower-cased end of its program text:
// "-NoLogo" for PowerShell, "/k" for cmd, none otherwise.
std::vector<std::string> shell_arguments(std::string_view program);

struct TerminalSize {
    std::uint16_t rows = 30;
    std::uint16_t cols = 100;
    bool operator==(TerminalSize const&) const = default;
};
inline constexpr TerminalSize kSmallestSize{2, 10};

// At least 2 rows and 10 columns; absent: 30 rows, 100 columns.
TerminalSize terminal_size(std::optional<std::uint16_t> rows, std::optional<std::uint16_t> cols);

// Where the shell starts: `cwd` when it names a folder, else the home folder
// when known, else nothing (the shell process's own folder).
std::optional<std::string> start_folder(std::optional<std::string> const& cwd, std::optional<std::string> const& home,
                                        PathExists const& is_folder);

}  // namespace zelvo::terminal
