// The file manager's work on the user's files: browsing, and the operations
// that create, rename, move, copy, recycle and open items. Every error's
// message is the text the page is answered with.
#pragma once

#include <cstddef>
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

}  // namespace zelvo::file_manager
