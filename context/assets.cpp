#include "context/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "base/text.h"
#include "base/url.h"

namespace zelvo::context {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool starts_with_ci(std::span<unsigned char const> bytes, std::size_t at, std::string_view prefix) {
    if (bytes.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(bytes[at + i]) != static_cast<unsigned char>(prefix[i]))
            return false;
    return true;
}

// The HTML signatures of the MIME Sniffing Standard: a tag name followed by a
// space or ">", after leading white space.
bool looks_like_html(std::span<unsigned char const> bytes) {
    std::size_t at = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        at = 3;
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\n' ||
                                 bytes[at] == '\r' || bytes[at] == '\f'))
        ++at;
    if (starts_with_ci(bytes, at, "<!--"))
        return true;
    static constexpr std::array<std::string_view, 16> kTags = {
        "<!doctype html", "<html", "<head", "<script", "<iframe", "<h1", "<div", "<font",
        "<table", "<a", "<style", "<title", "<b", "<body", "<br", "<p"};
    for (auto tag : kTags) {
        if (!starts_with_ci(bytes, at, tag) || bytes.size() == at + tag.size())
            continue;
        auto next = bytes[at + tag.size()];
        if (next == ' ' || next == '>')
            return true;
    }
    return false;
}

std::string_view type_for_extension(std::string_view path) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {"css", "text/css"},         {"js", "text/javascript"},     {"mjs", "text/javascript"},
        {"json", "application/json"}, {"png", "image/png"},          {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},       {"gif", "image/gif"},          {"svg", "image/svg+xml"},
        {"ico", "image/vnd.microsoft.icon"}, {"webp", "image/webp"}, {"woff", "application/font-woff"},
        {"woff2", "application/font-woff"},  {"ttf", "font/ttf"},    {"txt", "text/plain"},
        {"wasm", "application/wasm"},
    };
    auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return "text/html";
    std::string ext(name.substr(dot + 1));
    std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (auto const& [e, type] : kTypes)
        if (e == ext)
            return type;
    return "text/html";
}

}  // namespace

EmbeddedAssetTable EmbeddedAssetTable::compiled_in() { return EmbeddedAssetTable(packed_web_assets()); }

std::optional<std::vector<unsigned char>> EmbeddedAssetTable::lookup(std::string_view key) const {
    auto entry = std::ranges::find(entries_, key, &EmbeddedFile::name);
    if (entry == entries_.end())
        return std::nullopt;
    std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!state)
        return std::nullopt;
    std::vector<unsigned char> out;
    std::size_t in_left = entry->bytes.size();
    uint8_t const* in = entry->bytes.data();
    std::array<uint8_t, 16384> chunk;
    while (true) {
        std::size_t out_left = chunk.size();
        uint8_t* next_out = chunk.data();
        auto r = BrotliDecoderDecompressStream(state.get(), &in_left, &in, &out_left, &next_out, nullptr);
        out.insert(out.end(), chunk.data(), next_out);
        if (r == BROTLI_DECODER_RESULT_SUCCESS)
            break;
        // Truncated input or a corrupt stream: the entry counts as absent.
        if (r != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
            return std::nullopt;
    }
    // Bytes after the end of the stream mean the entry is not what was packed.
    if (in_left != 0)
        return std::nullopt;
    return out;
}

std::vector<std::pair<std::string_view, std::span<unsigned char const>>> EmbeddedAssetTable::enumerate() const {
    std::vector<std::pair<std::string_view, std::span<unsigned char const>>> out;
    for (auto const& e : entries_)
        out.emplace_back(e.name, e.bytes);
    return out;
}

std::vector<std::string> EmbeddedAssetTable::page_hashes(std::string_view path) const {
    auto out = global_csp_hashes_;
    if (auto page = page_csp_hashes_.find(std::string(path)); page != page_csp_hashes_.end())
        out.insert(out.end(), page->second.begin(), page->second.end());
    return out;
}

std::string asset_content_type(std::span<unsigned char const> bytes, std::string_view path) {
    static constexpr unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= sizeof kPng && std::equal(std::begin(kPng), std::end(kPng), bytes.begin()))
        return "image/png";
    if (bytes.size() >= 4 && bytes[0] == 'w' && bytes[1] == 'O' && bytes[2] == 'F' && bytes[3] == '2')
        return "application/font-woff";
    if (looks_like_html(bytes))
        return "text/html";
    return std::string(type_for_extension(path));
}

std::string opener_origin(std::string_view address) {
    auto url = url::parse(address);
    if (!url || !url->host)
        return {};
    if (url->is_special())
        return url->origin();
    std::string out = url->scheme + "://" + *url->host;
    if (url->port)
        out += ":" + std::to_string(*url->port);
    return out;
}

AssetResponse serve_asset(AssetProvider const& assets, std::string_view request_path,
                          std::string_view opener_origin) {
    auto path = request_path.substr(0, request_path.find_first_of("?#"));
    if (path.ends_with('/'))
        path.remove_suffix(1);
    std::string p = text::decode_utf8_lossy(percent_decode(path));
    if (p.empty())
        p = "index.html";
    else if (p.starts_with('/'))
        p.erase(0, 1);

    std::string const tries[] = {"/" + p, "/" + p + ".html", "/" + p + "/index.html", "/index.html"};
    for (auto const& key : tries) {
        auto body = assets.lookup(key);
        if (!body)
            continue;
        AssetResponse response;
        response.content_type = asset_content_type(*body, p);
        if (!opener_origin.empty())
            response.headers.emplace_back("Access-Control-Allow-Origin", std::string(opener_origin));
        response.body = std::move(*body);
        return response;
    }
    AssetResponse miss;
    miss.status = 500;
    miss.content_type = "text/plain";
    std::string text = "asset not found: " + p;
    miss.body.assign(text.begin(), text.end());
    return miss;
}

}  // namespace zelvo::context
