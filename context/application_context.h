// The compiled-in application record handed to the webview layer at start:
// identity, configuration, default window icon, access data and assets.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "context/access_table.h"
#include "context/assets.h"
#include "context/manifest.h"
#include "context/semver.h"

namespace zelvo::context {

enum class Isolation { Plain, Isolated };

enum class WebviewRuntimeInstall { Skip, DownloadBootstrapper, EmbeddedBootstrapper, OfflineInstaller, FixedRuntime };

struct WindowDefinition {
    std::string label;
    std::string url;
};

struct ShellConfiguration {
    std::optional<std::string> product_name;
    std::optional<std::string> version;
    std::string identifier;
    std::optional<std::string> publisher;
    bool global_api_exposed = true;
    std::vector<WindowDefinition> windows;  // the setup step makes every window itself
    std::optional<std::string> content_security_policy;
    bool prototypes_frozen = false;
    Isolation isolation = Isolation::Plain;
    std::optional<std::vector<std::pair<std::string, std::string>>> asset_response_headers;
    bool local_file_access = false;
    std::vector<std::string> local_file_scope;
    std::vector<std::string> capability_filter;
    std::optional<std::string> tray_icon;
    std::map<std::string, std::string> plugin_settings;
    WebviewRuntimeInstall webview_runtime_install = WebviewRuntimeInstall::DownloadBootstrapper;
    bool webview_runtime_install_silent = true;
    std::string web_assets_folder;  // build only
};

struct ProductInfo {
    std::string name;
    SemanticVersion version;
    std::string_view authors;
    std::string_view description;
    std::string_view internal_name;
};

inline constexpr std::size_t window_icon_size = 16;
using WindowIconPixels = std::span<unsigned char const, window_icon_size * window_icon_size * 4>;

struct AccessControl {
    ManifestMap manifests;
    CommandAccessTable table;
};

struct ApplicationContext {
    ShellConfiguration configuration;
    std::unique_ptr<AssetProvider> assets;
    WindowIconPixels default_window_icon;  // RGBA rows top to bottom, not premultiplied
    std::optional<WindowIconPixels> application_icon;
    ProductInfo product_info;
    AccessControl access;
    // Start-up puts the webview layer's page API script here before building the app.
    std::vector<std::string_view> global_api_scripts;
};

// Makes the record once at start. Fails when a compiled-in value does not
// parse or compile; start-up then exits with code 101.
Result<ApplicationContext> generated_context(EmbeddedAssetTable assets);

}  // namespace zelvo::context
