// The user's folders that the system names, found from the environment first.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo::platform {

// Reads one environment variable as UTF-8; nothing when unset.
using EnvLookup = std::function<std::optional<std::string>(char const* name)>;

// The process environment, read wide on Windows (environment_text).
EnvLookup process_environment();

// Whether `path` names a folder from a root of its own: "/..." on Linux; on
// Windows a drive with a root ("C:\...") or a UNC share ("\\server\share...").
bool is_absolute_folder(std::string_view path);

// The per-user folder for application data. Linux: $XDG_DATA_HOME when
// absolute, else $HOME/.local/share when HOME is absolute. Windows:
// %LOCALAPPDATA% when absolute, else the LocalAppData known folder.
std::optional<std::filesystem::path> local_app_data(EnvLookup const& env);

// The user's temporary folder. Windows: GetTempPath2W where the system has
// it, else GetTempPathW. Linux: $TMPDIR, else /tmp.
std::filesystem::path temp_folder();

}  // namespace zelvo::platform
