// Files compiled into the program by tools/asset_packer.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelvo::context {

struct EmbeddedFile {
    std::string_view name;
    std::span<unsigned char const> bytes;
};

// The four web assets, brotli-packed, keyed by their path ("/splash.html").
std::span<EmbeddedFile const> packed_web_assets();

// The permission manifests ("permissions/<file>"), the capabilities in the order
// they resolve ("capabilities/<file>"), the tool families' own access data
// ("families/<family>/permissions.json", ".../capability.json") and the 16 x 16
// RGBA window icon ("window_icon_16").
std::span<EmbeddedFile const> config_files();

// A family's access data, in the build whose panel address names "app/<family>":
// "permissions.json" or "capability.json"; none in every other build.
inline std::optional<std::string_view> family_file_kind(EmbeddedFile const& file, std::string_view panel_address) {
    constexpr std::string_view prefix = "families/";
    if (!file.name.starts_with(prefix))
        return std::nullopt;
    auto rest = file.name.substr(prefix.size());
    auto slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    std::string needle = "app/" + std::string(rest.substr(0, slash));
    if (panel_address.find(needle) == std::string_view::npos)
        return std::nullopt;
    return rest.substr(slash + 1);
}

}  // namespace zelvo::context
