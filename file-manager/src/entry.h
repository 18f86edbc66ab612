// The file entry that listing, search and properties answer, its display
// order, and the media types known by extension.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelvo::file_manager {

// For a link, dir, size, times and readonly describe the link's target when
// it can be reached, else the link itself.
struct FmEntry {
    std::string name;  // final component, or the whole path when it has none
    std::string path;
    bool dir = false;
    std::uint64_t size = 0;      // 0 for a folder
    std::uint64_t modified = 0;  // Unix seconds, 0 before 1970
    std::uint64_t created = 0;   // Unix seconds, 0 before 1970 or when unknown
    bool hidden = false;
    bool link = false;
    bool readonly = false;
    std::string ext;  // lower-cased, without the dot
};

// The ten keys in ascending byte order.
nlohmann::json to_json(FmEntry const& entry);

// Display order: folders first, then by lower-cased name in code-point order;
// entries equal under both keep their order.
void sort_listing(std::vector<FmEntry>& entries);

// The name, path and extension fields that follow from the path text alone.
void describe_path(FmEntry& entry, std::string_view path);

// A Windows time stamp (100 ns since 1601) in Unix seconds; 0 before 1970.
std::uint64_t filetime_to_unix(std::int64_t filetime);

// The MIME type of a media extension (any letter case), none for anything else.
std::optional<std::string_view> media_type(std::string_view extension);

}  // namespace zelvo::file_manager
