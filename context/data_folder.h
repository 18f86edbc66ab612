// Where webviews keep cookies, local storage and cache: a folder named by the
// application identifier inside the user's local application-data folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zelvo::context {

using EnvLookup = std::function<std::optional<std::string>(char const* name)>;  // as platform::EnvLookup

// <identifier> inside the user's local application-data folder
// (platform::local_app_data: %LOCALAPPDATA% on Windows, $XDG_DATA_HOME or
// ~/.local/share on Linux). Fails when there is none or the identifier is
// not a single plain folder name.
Result<std::filesystem::path> webview_data_folder(std::string_view identifier, EnvLookup const& env);

// The same over the process environment.
Result<std::filesystem::path> webview_data_folder(std::string_view identifier);

}  // namespace zelvo::context
