#include "game-client/src/platform.h"

#include <cerrno>

namespace zelvo::game::platform {

// The Linux counterpart of LOCALAPPDATA: $XDG_DATA_HOME, else ~/.local/share.
std::optional<std::filesystem::path> per_user_data_folder(EnvLookup const& env) {
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/')
        return std::filesystem::path(*xdg);
    if (auto home = env("HOME"); home && !home->empty())
        return std::filesystem::path(*home) / ".local" / "share";
    return std::nullopt;
}

bool is_absolute_folder(std::string const& path) { return !path.empty() && path.front() == '/'; }

bool is_storage_full(std::error_code error) {
    return error == std::errc::no_space_on_device ||
           (error.category() == std::system_category() && error.value() == ENOSPC);
}

}  // namespace zelvo::game::platform
