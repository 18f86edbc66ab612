#include "context/application_context.h"

#include <gtest/gtest.h>

#include <set>

#include "config/build_settings.h"

namespace zelvo::context {
namespace {

TEST(GeneratedContext, CarriesIdentityConfigurationAccessAndAssets) {
    auto made = generated_context(EmbeddedAssetTable::compiled_in());
    ASSERT_TRUE(made.has_value()) << made.error().message;
    auto const& ctx = *made;

    EXPECT_EQ(ctx.configuration.product_name, "Zelvo-games");
    EXPECT_EQ(ctx.configuration.version, "1.1.0");
    EXPECT_EQ(ctx.configuration.identifier, build::app_identifier);
    EXPECT_FALSE(ctx.configuration.publisher.has_value());
    EXPECT_TRUE(ctx.configuration.global_api_exposed);
    EXPECT_TRUE(ctx.configuration.windows.empty());
    EXPECT_FALSE(ctx.configuration.content_security_policy.has_value());
    EXPECT_FALSE(ctx.configuration.asset_response_headers.has_value());
    EXPECT_EQ(ctx.configuration.isolation, Isolation::Plain);

    EXPECT_EQ(ctx.product_info.name, "Zelvo-games");
    EXPECT_EQ(ctx.product_info.version, (SemanticVersion{1, 1, 0, "", ""}));
    EXPECT_EQ(ctx.product_info.description.size(), 34u);
    EXPECT_EQ(ctx.product_info.description, "Zelvo desktop standalone \xE2\x80\x94 games");
    EXPECT_EQ(ctx.product_info.authors, "Zelvo");
    EXPECT_EQ(ctx.product_info.internal_name, "zelvo_games");

    EXPECT_EQ(ctx.default_window_icon.size(), 1024u);
    EXPECT_FALSE(ctx.application_icon.has_value());
    // A real picture, not a blank buffer: several colours and some opaque pixels.
    std::set<std::uint32_t> colours;
    int opaque = 0;
    for (std::size_t i = 0; i < ctx.default_window_icon.size(); i += 4) {
        auto const* px = &ctx.default_window_icon[i];
        colours.insert(px[0] << 16 | px[1] << 8 | px[2]);
        opaque += px[3] == 255;
    }
    EXPECT_GT(colours.size(), 8u);
    EXPECT_GT(opaque, 64);

    EXPECT_EQ(ctx.access.manifests.size(), 11u);
    EXPECT_EQ(ctx.access.table.allowed.size(), 153u);
    ASSERT_NE(ctx.assets, nullptr);
    EXPECT_TRUE(ctx.assets->lookup("/splash.html").has_value());
    EXPECT_TRUE(ctx.global_api_scripts.empty());
}

}  // namespace
}  // namespace zelvo::context
