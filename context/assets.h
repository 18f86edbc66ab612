// The web assets served at the program's own origin, packed with brotli at
// build time and unpacked on every lookup.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/embedded_files.h"

namespace zelvo::context {

class AssetProvider {
public:
    virtual ~AssetProvider() = default;
    virtual void prepare() {}
    // The unpacked bytes of the asset at exactly `key` ("/splash.html"), or none.
    virtual std::optional<std::vector<unsigned char>> lookup(std::string_view key) const = 0;
    // Every (path, packed bytes) pair once, in a fixed order.
    virtual std::vector<std::pair<std::string_view, std::span<unsigned char const>>> enumerate() const = 0;
    virtual std::vector<std::string> page_hashes(std::string_view path) const = 0;
};

class EmbeddedAssetTable final : public AssetProvider {
public:
    // The four assets compiled into the program.
    static EmbeddedAssetTable compiled_in();
    explicit EmbeddedAssetTable(std::span<EmbeddedFile const> entries) : entries_(entries) {}

    std::optional<std::vector<unsigned char>> lookup(std::string_view key) const override;
    std::vector<std::pair<std::string_view, std::span<unsigned char const>>> enumerate() const override;
    std::vector<std::string> page_hashes(std::string_view path) const override;

private:
    std::span<EmbeddedFile const> entries_;
    std::vector<std::string> global_csp_hashes_;                     // none configured
    std::map<std::string, std::vector<std::string>> page_csp_hashes_;  // none configured
};

struct AssetResponse {
    int status = 200;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<unsigned char> body;
};

// Answers a request at the program's own origin. `request_path` is the
// request's path, with or without query and fragment; `opener_origin` is the
// origin of the address the requesting webview was opened on.
AssetResponse serve_asset(AssetProvider const& assets, std::string_view request_path,
                          std::string_view opener_origin);

// The origin to name in "Access-Control-Allow-Origin" for a webview opened on
// `address`: scheme://host[:port], also for our own scheme, whose URL-standard
// origin would be opaque. Empty when the address does not parse.
std::string opener_origin(std::string_view address);

// The content type from the bytes' signature, else from the path's extension, else HTML.
std::string asset_content_type(std::span<unsigned char const> bytes, std::string_view path);

}  // namespace zelvo::context
