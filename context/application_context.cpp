#include "context/application_context.h"

#include <algorithm>

#include "config/build_settings.h"
#include "context/embedded_files.h"

namespace zelvo::context {
namespace {

constexpr std::string_view kProductName = "Zelvo-games";
constexpr std::string_view kVersion = "1.1.0";
constexpr std::string_view kAuthors = "Zelvo";
constexpr std::string_view kDescription = "Zelvo desktop standalone \u2014 games";
constexpr std::string_view kInternalName = "zelvo_games";

Result<WindowIconPixels> window_icon() {
    auto files = config_files();
    auto icon = std::ranges::find(files, std::string_view("window_icon_16"), &EmbeddedFile::name);
    if (icon == files.end() || icon->bytes.size() != window_icon_size * window_icon_size * 4)
        return fail("window-icon", "the 16 x 16 window icon is missing or not 1024 bytes");
    return WindowIconPixels(icon->bytes.data(), icon->bytes.size());
}

}  // namespace

Result<ApplicationContext> generated_context(EmbeddedAssetTable assets) {
    ShellConfiguration config;
    config.product_name = std::string(kProductName);
    config.version = std::string(kVersion);
    config.identifier = build::app_identifier;
    config.web_assets_folder = "web";

    auto provider = std::make_unique<EmbeddedAssetTable>(std::move(assets));

    auto version = parse_semver(kVersion);
    if (!version)
        return fail(version.error());
    ProductInfo product{std::string(kProductName), std::move(*version), kAuthors, kDescription, kInternalName};

    auto manifests = load_manifests(build::panel_start_address());
    if (!manifests)
        return fail(manifests.error());
    auto capabilities = load_capabilities(build_hosts(), build::panel_start_address());
    if (!capabilities)
        return fail(capabilities.error());
    auto table = resolve_access_table(*capabilities, *manifests);
    if (!table)
        return fail(table.error());

    auto icon = window_icon();
    if (!icon)
        return fail(icon.error());

    return ApplicationContext{std::move(config),
                              std::move(provider),
                              *icon,
                              std::nullopt,
                              std::move(product),
                              AccessControl{std::move(*manifests), std::move(*table)},
                              {}};
}

}  // namespace zelvo::context
