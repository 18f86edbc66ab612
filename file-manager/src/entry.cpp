#include "file-manager/src/entry.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "base/unicode_class.h"
#include "file-manager/src/path_rules.h"

namespace zelvo::file_manager {
namespace {

constexpr std::pair<std::string_view, std::string_view> kMediaTypes[] = {
    {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},    {"png", "image/png"},   {"gif", "image/gif"},
    {"webp", "image/webp"}, {"avif", "image/avif"},    {"bmp", "image/bmp"},   {"svg", "image/svg+xml"},
    {"ico", "image/x-icon"}, {"webm", "video/webm"},   {"mp4", "video/mp4"},   {"mp3", "audio/mpeg"},
    {"ogg", "audio/ogg"},   {"wav", "audio/wav"},      {"pdf", "application/pdf"},
};

constexpr std::int64_t kUnixEpochAsFiletime = 116444736000000000;

}  // namespace

nlohmann::json to_json(FmEntry const& e) {
    return {{"created", e.created}, {"dir", e.dir},   {"ext", e.ext},           {"hidden", e.hidden},
            {"link", e.link},       {"modified", e.modified}, {"name", e.name}, {"path", e.path},
            {"readonly", e.readonly}, {"size", e.size}};
}

void sort_listing(std::vector<FmEntry>& entries) {
    // Each name is lower-cased once, not once per comparison.
    std::vector<std::pair<std::string, FmEntry*>> keyed;
    keyed.reserve(entries.size());
    for (FmEntry& e : entries)
        keyed.emplace_back(text::lower_case(e.name), &e);
    // UTF-8 byte order is code-point order.
    std::ranges::stable_sort(keyed, [](auto const& a, auto const& b) {
        if (a.second->dir != b.second->dir)
            return a.second->dir;
        return a.first < b.first;
    });
    std::vector<FmEntry> sorted;
    sorted.reserve(entries.size());
    for (auto& [key, e] : keyed)
        sorted.push_back(std::move(*e));
    entries = std::move(sorted);
}

void describe_path(FmEntry& entry, std::string_view path) {
    entry.path = text::decode_utf8_lossy(path);
    auto final = final_component(path, kNativeStyle);
    entry.name = text::decode_utf8_lossy(final ? *final : path);
    entry.hidden = final && final->starts_with('.');
    entry.ext.clear();
    if (final)
        if (auto extension = split_name(*final).extension)
            entry.ext = text::lower_case(*extension);
}

std::uint64_t filetime_to_unix(std::int64_t filetime) {
    if (filetime < kUnixEpochAsFiletime)
        return 0;
    return static_cast<std::uint64_t>((filetime - kUnixEpochAsFiletime) / 10'000'000);
}

std::optional<std::string_view> media_type(std::string_view extension) {
    std::string lower = text::lower_case(extension);
    for (auto const& [ext, mime] : kMediaTypes)
        if (lower == ext)
            return mime;
    return std::nullopt;
}

}  // namespace zelvo::file_manager
