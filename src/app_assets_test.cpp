#include "src/app_assets.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace zelvo::shell {
namespace {

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(AnswerAsset, ServesTheSplashPageItsIconAndFontWithoutAPolicyHeader) {
    auto const table = context::EmbeddedAssetTable::compiled_in();
    struct Case {
        char const* path;
        char const* opened_on;
        char const* type;
        char const* contains;  // in the body
        char const* allowed;   // Access-Control-Allow-Origin
    } const cases[] = {
        {"/splash.html", "zelvo://localhost/splash.html", "text/html", "vazirmatn.woff2", "zelvo://localhost"},
        {"/splash.html", "zelvo://localhost/splash.html", "text/html", "icon.png", "zelvo://localhost"},
        {"/icon.png", "zelvo://localhost/splash.html", "image/png", "\x89PNG", "zelvo://localhost"},
        {"/vazirmatn.woff2", "zelvo://localhost/splash.html", "application/font-woff", "wOF2", "zelvo://localhost"},
        {"/index.html", "https://panel.zelvo.test/app/games?standalone=1", "text/html", "<", "https://panel.zelvo.test"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " from " + c.opened_on);
        webview::AssetRequest request;
        request.address = std::string("zelvo://localhost") + c.path;
        request.path = c.path;
        request.webview_address = c.opened_on;
        auto const response = answer_asset(table, request);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.mime_type, c.type);
        EXPECT_NE(response.body.find(c.contains), std::string::npos);
        for (auto const& [name, value] : response.headers)
            EXPECT_EQ(lower(name).find("content-security-policy"), std::string::npos) << name;
        ASSERT_EQ(response.headers.size(), 1u);
        EXPECT_EQ(response.headers[0].first, "Access-Control-Allow-Origin");
        EXPECT_EQ(response.headers[0].second, c.allowed);
    }
}

}  // namespace
}  // namespace zelvo::shell
