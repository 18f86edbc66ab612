#include "game-client/src/platform.h"

#include <filesystem>

namespace zelvo::game::platform {

std::optional<std::filesystem::path> per_user_data_folder(EnvLookup const& env) {
    if (auto local = env("LOCALAPPDATA"); local && !local->empty())
        return std::filesystem::path(*local);
    return std::nullopt;
}

bool is_absolute_folder(std::string const& path) { return std::filesystem::path(path).is_absolute(); }

// ERROR_HANDLE_DISK_FULL (39) and ERROR_DISK_FULL (112); 28 is the C runtime's ENOSPC.
bool is_storage_full(std::error_code error) {
    if (error == std::errc::no_space_on_device)
        return true;
    int const v = error.value();
    return error.category() == std::system_category() && (v == 39 || v == 112 || v == 28);
}

}  // namespace zelvo::game::platform
