// Files compiled into the program by tools/asset_packer.
#pragma once

#include <span>
#include <string_view>

namespace zelvo::context {

struct EmbeddedFile {
    std::string_view name;
    std::span<unsigned char const> bytes;
};

// The four web assets, brotli-packed, keyed by their path ("/splash.html").
std::span<EmbeddedFile const> packed_web_assets();

// The permission manifests ("permissions/<file>"), the capabilities in the order
// they resolve ("capabilities/<file>") and the 16 x 16 RGBA window icon ("window_icon_16").
std::span<EmbeddedFile const> config_files();

}  // namespace zelvo::context
