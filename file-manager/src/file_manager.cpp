#include "file-manager/src/file_manager.h"

namespace zelvo::file_manager {

nlohmann::json to_json(FmListing const& listing) {
    nlohmann::json entries = nlohmann::json::array();
    for (FmEntry const& e : listing.entries)
        entries.push_back(to_json(e));
    return {{"entries", std::move(entries)},
            {"parent", listing.parent ? nlohmann::json(*listing.parent) : nlohmann::json(nullptr)},
            {"path", listing.path}};
}

nlohmann::json to_json(FmRoots const& roots) {
    nlohmann::json places = nlohmann::json::array();
    for (FmPlace const& p : roots.places)
        places.push_back({{"id", p.id}, {"path", p.path}});
    nlohmann::json drives = nlohmann::json::array();
    for (FmDrive const& d : roots.drives)
        drives.push_back({{"name", d.name}, {"path", d.path}});
    return {{"drives", std::move(drives)}, {"places", std::move(places)}, {"sep", roots.sep}};
}

nlohmann::json to_json(FmSearchResult const& result) {
    nlohmann::json entries = nlohmann::json::array();
    for (FmEntry const& e : result.entries)
        entries.push_back(to_json(e));
    return {{"complete", result.complete}, {"entries", std::move(entries)}};
}

nlohmann::json to_json(FmProps const& props) {
    nlohmann::json out = to_json(props.entry);
    if (props.contains)
        out["contains"] = {{"bytes", props.contains->bytes},
                           {"dirs", props.contains->dirs},
                           {"files", props.contains->files}};
    return out;
}

nlohmann::json to_json(FmPreview const& p) {
    switch (p.kind) {
    case FmPreview::Kind::Media:
        return {{"data", p.data}, {"kind", "media"}, {"mime", p.mime}};
    case FmPreview::Kind::Big:
        return {{"kind", "big"}};
    case FmPreview::Kind::Binary:
        return {{"kind", "binary"}};
    case FmPreview::Kind::Text:
        return {{"kind", "text"}, {"text", p.text}, {"truncated", p.truncated}};
    }
    return nullptr;
}

std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace zelvo::file_manager
