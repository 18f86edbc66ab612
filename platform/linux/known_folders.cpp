#include "platform/known_folders.h"

#include <system_error>

namespace zelvo::platform {

bool is_absolute_folder(std::string_view path) { return path.starts_with('/'); }

std::optional<std::filesystem::path> local_app_data(EnvLookup const& env) {
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (auto xdg = env("XDG_DATA_HOME"); xdg && is_absolute_folder(*xdg))
        return std::filesystem::path(*xdg);
    if (auto home = env("HOME"); home && is_absolute_folder(*home))
        return std::filesystem::path(*home) / ".local" / "share";
    return std::nullopt;
}

std::filesystem::path temp_folder() {
    std::error_code ec;
    auto temp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : temp;
}

}  // namespace zelvo::platform
