#include "context/data_folder.h"

#include "base/utf8_path.h"
#include "platform/known_folders.h"

namespace zelvo::context {

Result<std::filesystem::path> webview_data_folder(std::string_view identifier, EnvLookup const& env) {
    // The identifier is a build setting, but it becomes a path component: keep it one.
    if (identifier.empty() || identifier == "." || identifier == ".." ||
        identifier.find_first_of("/\\") != std::string_view::npos || identifier.find('\0') != std::string_view::npos)
        return fail("data-folder", "application identifier is not a folder name");
    if (auto base = platform::local_app_data(env))
        return *base / utf8_path(identifier);
    return fail("data-folder", "no local application-data folder");
}

Result<std::filesystem::path> webview_data_folder(std::string_view identifier) {
    return webview_data_folder(identifier, platform::process_environment());
}

}  // namespace zelvo::context
