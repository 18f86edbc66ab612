// The checks the trash makes of every path of a list before it moves any
// item, so that a list with one bad path leaves every item where it was.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zelvo::file_manager {

inline constexpr char kTrashEmptyPath[] = "the path is empty";
inline constexpr char kTrashNoItem[] = "the path names no item in a folder";
inline constexpr char kTrashParentMissing[] = "the parent folder does not exist";
inline constexpr char kTrashItemMissing[] = "the item does not exist";

// "Error during a `trash` operation: " and the description.
std::unexpected<Error> trash_failure(std::string_view description);

// What the checks ask of the file system.
struct TrashProbe {
    // The folder's absolute path with links resolved; none when it is no folder.
    std::function<std::optional<std::string>(std::string const& folder)> resolve_folder;
    // Whether the item's own metadata can be read (a link that leads nowhere exists).
    std::function<bool(std::string const& path)> exists;
};

// Each path as the absolute path of an item that exists in a folder that
// exists, in the list's order; the first path that is none fails the list.
Result<std::vector<std::string>> check_trash_list(std::span<std::string const> paths, TrashProbe const& probe);

}  // namespace zelvo::file_manager
