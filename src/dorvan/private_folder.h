// The per-user private folder that received installers are written to.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace zelvo::dorvan {

// The base folder: $XDG_RUNTIME_DIR when set and absolute, else a folder of
// this user under the temporary folder. Pure.
std::filesystem::path private_base_for(std::optional<std::string_view> runtime_dir,
                                       std::filesystem::path const& temp_dir, std::string_view user);

// Creates `dir` (mode 0700) when missing; refuses a link, a non-folder, or a
// folder of another user, and takes group and other access away from ours.
// Errors carry the OS error text.
Result<void> ensure_private_folder(std::filesystem::path const& dir);

// "<base>/zelvo-dorvan", both made private; from the environment.
Result<std::filesystem::path> store_folder();

}  // namespace zelvo::dorvan
