// The file manager's work on the user's files: browsing, and the operations
// that create, rename, move, copy, recycle and open items. Every error's
// message is the text the page is answered with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "file-manager/src/entry.h"

namespace zelvo::file_manager {

struct FmListing {
    std::string path;  // as given
    std::optional<std::string> parent;
    std::vector<FmEntry> entries;  // display order
};

struct FmPlace {
    std::string id;  // "home", "desktop", "documents", "downloads", "pictures", "music", "videos"
    std::string path;
};

struct FmDrive {
    std::string path;
    std::string name;
};

struct FmRoots {
    std::vector<FmPlace> places;
    std::vector<FmDrive> drives;
    std::string sep;
};

nlohmann::json to_json(FmListing const& listing);
nlohmann::json to_json(FmRoots const& roots);

inline constexpr char kInvalidName[] = "invalid name";
inline constexpr char kNameTaken[] = "a file with this name already exists";
inline constexpr char kBadSource[] = "bad source";
inline constexpr char kMoveIntoItself[] = "cannot move a folder into itself";
inline constexpr char kCopyIntoItself[] = "cannot copy a folder into itself";
inline constexpr char kNoFreeName[] = "no free name left for this item";
inline constexpr char kTrashFailed[] = "Error during a `trash` operation: ";

// Numbered names " (2)" to " (9999)" are tried after the name itself.
inline constexpr int kLastFreeNameNumber = 9999;
// Folder levels that a copy descends before it gives up as on a link loop.
inline constexpr int kCopyDepthLimit = 256;

// The entry of an item, none when its own metadata cannot be read.
std::optional<FmEntry> entry_at(std::string_view path);

Result<FmListing> list_folder(std::string_view path);

// The home folder, the user folders that exist and the places to browse from.
FmRoots roots();

// Each returns the path the item now has.
Result<std::string> rename_item(std::string_view path, std::string_view name);
Result<std::string> new_file(std::string_view path);
Result<std::string> make_folder(std::string_view path);

// Each stops at the first failure, keeping what earlier items did, and
// returns how many items there were.
Result<std::size_t> move_items(std::span<std::string const> sources, std::string_view dest);
Result<std::size_t> copy_items(std::span<std::string const> sources, std::string_view dest);
Result<std::size_t> trash_items(std::span<std::string const> paths);

// Hands the item to the desktop's opener without waiting for it.
Result<void> open_item(std::string_view path);

// Searching, properties and preview only read.

inline constexpr char kNotFound[] = "not found";
inline constexpr std::size_t kSearchItemCap = 300'000;
inline constexpr std::size_t kPropsItemCap = 400'000;
inline constexpr std::uint64_t kDefaultSearchLimit = 500;

struct FmSearchResult {
    std::vector<FmEntry> entries;  // in walk order
    bool complete = false;         // every item examined and fewer than `limit` found
};

// Items below `root` whose names contain `query` without regard to letter
// case; links are reported but never walked into.
FmSearchResult search(std::string_view root, std::string_view query, std::uint64_t limit,
                      std::size_t item_cap = kSearchItemCap);

struct FmContains {
    std::uint64_t files = 0;  // links and other non-folders included
    std::uint64_t dirs = 0;
    std::uint64_t bytes = 0;
};

struct FmProps {
    FmEntry entry;
    std::optional<FmContains> contains;  // for a folder
};

Result<FmProps> properties(std::string_view path, std::size_t item_cap = kPropsItemCap);

struct PreviewLimits {
    std::uint64_t media_bytes = 12'582'912;  // larger media answers "big"
    std::size_t text_bytes = 262'144;        // read of anything else
    std::size_t probe_bytes = 8'000;         // a zero byte among these means "binary"
};

struct FmPreview {
    enum class Kind { Media, Big, Binary, Text } kind = Kind::Binary;
    std::string mime;  // media
    std::string data;  // media: the bytes in base64
    std::string text;  // text, invalid UTF-8 replaced
    bool truncated = false;
};

Result<FmPreview> preview(std::string_view path, PreviewLimits const& limits = {});

nlohmann::json to_json(FmSearchResult const& result);
nlohmann::json to_json(FmProps const& props);
nlohmann::json to_json(FmPreview const& preview);

// Standard alphabet with "=" padding.
std::string base64(std::string_view bytes);

}  // namespace zelvo::file_manager
