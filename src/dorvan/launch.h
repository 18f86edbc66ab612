// Starting one of the platform's installed programs by its folder or file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zelvo::dorvan {

// The program to start in `folder`: among its entries whose lower-cased name
// ends in ".exe" and does not begin with "unins", the first by ordinal path
// order. None when there is no such entry; the OS error text when the folder
// cannot be listed.
Result<std::optional<std::filesystem::path>> find_app_exe(std::filesystem::path const& folder);

// What a launch of `path` opens: the file itself, or the program of a folder.
// Errors are the page's texts.
Result<std::filesystem::path> launch_target(std::string_view path);

// Hands `target` to the system's opener, not waited for.
Result<void> open_with_system(std::filesystem::path const& target);

}  // namespace zelvo::dorvan
