#include "context/assets.h"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>

namespace zelvo::context {
namespace {

std::vector<unsigned char> web_file(char const* name) {
    std::ifstream in(std::string(ZELVO_SOURCE_DIR) + "/web/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<unsigned char> packed(std::string_view text) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                      reinterpret_cast<uint8_t const*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

std::string as_text(std::vector<unsigned char> const& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(ServeAsset, ResolvesRequestPathsAgainstTheCompiledInTable) {
    auto table = EmbeddedAssetTable::compiled_in();
    auto const index = web_file("index.html"), splash = web_file("splash.html");
    auto const icon = web_file("icon.png"), font = web_file("vazirmatn.woff2");
    struct Case {
        char const* path;
        std::vector<unsigned char> const* want;
        char const* type;
    } const cases[] = {
        {"", &index, "text/html"},
        {"/", &index, "text/html"},
        {"/index.html", &index, "text/html"},
        {"/index", &index, "text/html"},
        {"/splash.html", &splash, "text/html"},
        {"/splash", &splash, "text/html"},
        {"/splash/", &splash, "text/html"},
        {"/splash.html/", &splash, "text/html"},
        {"/splash.html?lang=en#top", &splash, "text/html"},
        {"/%73plash.html", &splash, "text/html"},
        {"/Splash.html", &index, "text/html"},
        {"/nothing.png", &index, "text/html"},
        {"/nothing.css", &index, "text/html"},
        {"/%FF", &index, "text/html"},
        {"/icon.png", &icon, "image/png"},
        {"/icon.png?v=2", &icon, "image/png"},
        {"/vazirmatn.woff2", &font, "application/font-woff"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = serve_asset(table, c.path, "zelvo://localhost");
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.content_type, c.type);
        EXPECT_TRUE(r.body == *c.want);
        EXPECT_THAT(r.headers, ::testing::ElementsAre(std::pair<std::string, std::string>(
                                   "Access-Control-Allow-Origin", "zelvo://localhost")));
    }
}

TEST(ServeAsset, NamesTheOpenersOriginAndNeverAddsAPolicyHeader) {
    auto table = EmbeddedAssetTable::compiled_in();
    auto r = serve_asset(table, "/splash.html", "https://panel.zelvo.test");
    for (auto const& [name, value] : r.headers) {
        std::string lower;
        for (char ch : name)
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(lower.find("content-security-policy"), std::string::npos) << name;
    }
    ASSERT_EQ(r.headers.size(), 1u);
    EXPECT_EQ(r.headers[0].second, "https://panel.zelvo.test");
}

TEST(ServeAsset, FallsBackPastEntriesThatDoNotUnpackAndFailsOnlyWithoutAnIndex) {
    auto good_index = packed("<!DOCTYPE html><html><body></body></html>");
    auto good_page = packed("<html><body>p</body></html>");
    auto truncated = std::vector<unsigned char>(good_page.begin(), good_page.end() - 3);
    std::vector<unsigned char> garbage = {0xff, 0x00, 0x13, 0x37};
    auto trailing = good_page;
    trailing.push_back(0);
    EmbeddedFile const files[] = {
        {"/index.html", good_index},   {"/truncated.html", truncated}, {"/garbage.html", garbage},
        {"/trailing.html", trailing},  {"/p/index.html", good_page},
    };
    EmbeddedAssetTable table(files);
    struct Case {
        char const* path;
        char const* want_body;
    } const cases[] = {
        {"/truncated.html", "<!DOCTYPE html><html><body></body></html>"},
        {"/garbage", "<!DOCTYPE html><html><body></body></html>"},
        {"/trailing.html", "<!DOCTYPE html><html><body></body></html>"},
        {"/p", "<html><body>p</body></html>"},
        {"/p/", "<html><body>p</body></html>"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = serve_asset(table, c.path, "zelvo://localhost");
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(as_text(r.body), c.want_body);
    }
    EXPECT_FALSE(table.lookup("/truncated.html").has_value());
    EXPECT_FALSE(table.lookup("/garbage.html").has_value());
    EXPECT_FALSE(table.lookup("/trailing.html").has_value());

    EmbeddedFile const no_index[] = {{"/garbage.html", garbage}};
    EmbeddedAssetTable broken(no_index);
    auto miss = serve_asset(broken, "/garbage.html?x", "zelvo://localhost");
    EXPECT_EQ(miss.status, 500);
    EXPECT_EQ(miss.content_type, "text/plain");
    EXPECT_EQ(as_text(miss.body), "asset not found: garbage.html");
    EXPECT_EQ(as_text(serve_asset(broken, "/%FFa", "").body), "asset not found: \xEF\xBF\xBD" "a");
    EXPECT_EQ(as_text(serve_asset(broken, "/", "").body), "asset not found: index.html");
}

TEST(EmbeddedAssetTable, EnumeratesTheFourPackedAssetsAndUnpacksEachOnLookup) {
    auto table = EmbeddedAssetTable::compiled_in();
    auto pairs = table.enumerate();
    std::vector<std::string_view> keys;
    for (auto const& [key, bytes] : pairs)
        keys.push_back(key);
    EXPECT_THAT(keys, ::testing::ElementsAre("/splash.html", "/index.html", "/icon.png", "/vazirmatn.woff2"));
    for (auto const& [key, bytes] : pairs) {
        SCOPED_TRACE(key);
        auto raw = web_file(std::string(key.substr(1)).c_str());
        ASSERT_FALSE(raw.empty());
        // Stored packed: the second member is brotli, which unpacks to the file.
        std::vector<unsigned char> out(raw.size());
        std::size_t size = out.size();
        ASSERT_EQ(BrotliDecoderDecompress(bytes.size(), bytes.data(), &size, out.data()), BROTLI_DECODER_RESULT_SUCCESS);
        EXPECT_EQ(size, raw.size());
        EXPECT_TRUE(out == raw);
        EXPECT_TRUE(std::vector<unsigned char>(bytes.begin(), bytes.end()) != raw);
        EXPECT_TRUE(table.lookup(key) == raw);
    }
    // The splash page packs to about half its size.
    EXPECT_LT(pairs[0].second.size(), web_file("splash.html").size() * 2 / 3);
    for (char const* page : {"/splash.html", "/index.html", "/icon.png", "/nothing"})
        EXPECT_TRUE(table.page_hashes(page).empty()) << page;
}

TEST(OpenerOrigin, KeepsSchemeHostAndPortAlsoForOurOwnScheme) {
    struct Case {
        char const* address;
        char const* want;
    } const cases[] = {
        {"zelvo://localhost/splash.html?x#y", "zelvo://localhost"},
        {"zelvo://localhost:8080/", "zelvo://localhost:8080"},
        {"https://panel.zelvo.test/app/games?standalone=1", "https://panel.zelvo.test"},
        {"https://panel.zelvo.test:443/", "https://panel.zelvo.test"},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080"},
        {"splash.html", ""},
        {"about:blank", ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(opener_origin(c.address), c.want) << c.address;
}

TEST(AssetContentType, SignatureFirstThenExtensionThenHtml) {
    struct Case {
        char const* name;
        std::string bytes;
        char const* path;
        char const* want;
    } const cases[] = {
        {"png signature", std::string("\x89PNG\r\n\x1a\n....", 12), "x.html", "image/png"},
        {"woff2 signature", "wOF2rest", "x", "application/font-woff"},
        {"doctype, any case", "<!doctype HTML><p>", "x.css", "text/html"},
        {"leading white space", " \n\t<html>", "x.js", "text/html"},
        {"comment", "<!--x", "x.png", "text/html"},
        {"tag needs a terminator", "<htmlx>", "x.css", "text/css"},
        {"plain text by extension", "hello", "notes.TXT", "text/plain"},
        {"script by extension", "let a", "dir/a.js", "text/javascript"},
        {"unknown extension", "hello", "a.zzz", "text/html"},
        {"no extension", "hello", "readme", "text/html"},
        {"dot only in folder", "hello", "a.css/readme", "text/html"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::span<unsigned char const> bytes(reinterpret_cast<unsigned char const*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(asset_content_type(bytes, c.path), c.want);
    }
}

}  // namespace
}  // namespace zelvo::context
