// What differs between the operating systems; one side is built.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "game-client/src/game_dir.h"

namespace zelvo::game::platform {

// The per-user folder for application data, or nothing.
std::optional<std::filesystem::path> per_user_data_folder(EnvLookup const& env);

// Whether `path` is absolute for this system (on Windows: drive or UNC and a root).
bool is_absolute_folder(std::string const& path);

// The storage device ran out of space.
bool is_storage_full(std::error_code error);

// Creates or truncates `path`, writes all of `bytes` and flushes them to the
// storage device before answering; an empty code on success.
std::error_code write_durably(std::filesystem::path const& path, std::string_view bytes);

}  // namespace zelvo::game::platform
