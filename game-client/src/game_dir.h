// Where the game lives: its root folder with "client", ".parts" and
// "installed.json".
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

namespace zelvo::game {

// Reads one environment variable; nothing when unset.
using EnvLookup = std::function<std::optional<std::string>(char const* name)>;

// ZELVO_GAME_DIR when it is absolute, else the per-user data folder joined
// with "Zelvo" and "Battle", else ("no-folder", "no per-user folder").
// Nothing on disk is looked at.
Result<std::filesystem::path> game_dir_from(EnvLookup const& env);
Result<std::filesystem::path> game_dir();

inline std::filesystem::path client_folder(std::filesystem::path const& root) { return root / "client"; }
inline std::filesystem::path staging_folder(std::filesystem::path const& root) { return root / ".parts"; }

}  // namespace zelvo::game
