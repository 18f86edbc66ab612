#include "context/data_folder.h"

#include <cstdlib>

namespace zelvo::context {

Result<std::filesystem::path> webview_data_folder(std::string_view identifier, EnvLookup const& env) {
    // The identifier is a build setting, but it becomes a path component: keep it one.
    if (identifier.empty() || identifier == "." || identifier == ".." ||
        identifier.find_first_of("/\\") != std::string_view::npos || identifier.find('\0') != std::string_view::npos)
        return fail("data-folder", "application identifier is not a folder name");
    // Relative values are ignored, as the XDG base directory rules ask.
    if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && std::filesystem::path(*xdg).is_absolute())
        return std::filesystem::path(*xdg) / identifier;
    if (auto home = env("HOME"); home && !home->empty() && std::filesystem::path(*home).is_absolute())
        return std::filesystem::path(*home) / ".local" / "share" / identifier;
    return fail("data-folder", "no local application-data folder: neither XDG_DATA_HOME nor HOME is set");
}

Result<std::filesystem::path> webview_data_folder(std::string_view identifier) {
    return webview_data_folder(identifier, [](char const* name) -> std::optional<std::string> {
        if (char const* v = std::getenv(name))
            return std::string(v);
        return std::nullopt;
    });
}

}  // namespace zelvo::context
