/*
 * Turns a list of paths into absolute item paths for the trash, or into one failure.
 * check_trash_list asks the file system only through the probe and moves nothing; the first bad
 * path ends it and drops what was gathered.
 */
#include "file-manager/src/trash.h"

#include "base/os_text.h"
#include "base/text.h"
#include "file-manager/src/checked_path.h"
#include "file-manager/src/file_manager.h"
#include "file-manager/src/path_rules.h"

namespace zelvo::file_manager {
namespace {

std::unexpected<Error> refused(std::string_view reason, std::string_view path) {
    return trash_failure(std::string(reason) + ": " + text::decode_utf8_lossy(path));
}

}  // namespace

std::unexpected<Error> trash_failure(std::string_view description) {
    return fail("trash", std::string(kTrashFailed) + std::string(description));
}

Result<std::vector<std::string>> check_trash_list(std::span<std::string const> paths, TrashProbe const& probe) {
    std::vector<std::string> items;
    items.reserve(paths.size());
    for (std::string const& path : paths) {
        if (path.empty())
            return trash_failure(kTrashEmptyPath);
        if (!path_is_usable(path))
            return trash_failure(invalid_argument_text());
        // A root, or a path ending in "..": nothing in a folder to move.
        auto final = final_component(path, kNativeStyle);
        if (!final)
            return refused(kTrashNoItem, path);
        // A final name guarantees a parent here. It is "" for a bare relative name, which is then
        // looked up in ".".
        std::string_view parent = *parent_path(path, kNativeStyle);
        auto folder = probe.resolve_folder(parent.empty() ? std::string(".") : std::string(parent));
        if (!folder)
            return refused(kTrashParentMissing, path);
        // Only the folder had its links resolved; the last name stays as given, so a link is
        // itself the item.
        std::string item = join_path(*folder, *final, kNativeStyle);
        if (!probe.exists(item))
            return refused(kTrashItemMissing, path);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace zelvo::file_manager
