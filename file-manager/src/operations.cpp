// The steps of moving, copying, trashing and opening that every system shares.
#include "file-manager/src/checked_path.h"
#include "file-manager/src/file_manager.h"
#include "file-manager/src/free_name.h"
#include "file-manager/src/os.h"
#include "file-manager/src/path_rules.h"
#include "file-manager/src/trash.h"

namespace zelvo::file_manager {
namespace {

enum class Follow { Item, Target };

// Whether dest is the source or lies below it, by the texts and again with
// links resolved: a link is the item a move takes, its target what a copy reads.
bool inside_source(std::string const& dest, std::string const& source, std::string_view final, Follow follow) {
    std::string cwd = os::current_folder();
    if (lies_inside(dest, source, cwd, kNativeStyle))
        return true;
    auto real_dest = os::resolved(dest);
    std::optional<std::string> real_source;
    if (follow == Follow::Target) {
        real_source = os::resolved(source);
    } else if (auto parent = parent_path(source, kNativeStyle)) {
        if (auto real_parent = os::resolved(parent->empty() ? std::string(".") : std::string(*parent)))
            real_source = join_path(*real_parent, final, kNativeStyle);
    }
    return real_dest && real_source && lies_inside(*real_dest, *real_source, cwd, kNativeStyle);
}

// The final component of a source that may go to dest, or the refusal.
Result<std::string_view> checked_source(std::string const& source, std::string const& dest, Follow follow,
                                        char const* into_itself) {
    ZELVO_CHECK(check_path(source));
    auto final = final_component(source, kNativeStyle);
    if (!final)
        return fail("bad-source", kBadSource);
    if (inside_source(dest, source, *final, follow))
        return fail("into-itself", into_itself);
    return *final;
}

Result<void> trash_all(std::span<std::string const> paths) {
    ZELVO_TRY(items, check_trash_list(paths, os::trash_probe()));
    return os::move_to_trash(items);
}

}  // namespace

Result<std::size_t> move_items(std::span<std::string const> sources, std::string_view dest) {
    ZELVO_CHECK(check_path(dest));
    std::string to(dest);
    for (std::string const& source : sources) {
        ZELVO_TRY(final, checked_source(source, to, Follow::Item, kMoveIntoItself));
        // Another volume: copied, then the source goes to the trash.
        bool copying = false;
        ZELVO_TRY(placed, at_free_name(join_path(to, final, kNativeStyle), [&](std::string const& candidate) -> Result<Taken> {
            if (!copying) {
                ZELVO_TRY(renamed, os::rename_without_replacing(source, candidate));
                if (renamed)
                    return *renamed;
                copying = true;
            }
            return os::copy_tree(source, candidate);
        }));
        if (copying)
            ZELVO_CHECK(trash_all(std::span(&source, 1)));
    }
    return sources.size();
}

Result<std::size_t> copy_items(std::span<std::string const> sources, std::string_view dest) {
    ZELVO_CHECK(check_path(dest));
    std::string to(dest);
    for (std::string const& source : sources) {
        ZELVO_TRY(final, checked_source(source, to, Follow::Target, kCopyIntoItself));
        ZELVO_TRY(placed, at_free_name(join_path(to, final, kNativeStyle),
                                       [&](std::string const& candidate) { return os::copy_tree(source, candidate); }));
    }
    return sources.size();
}

Result<std::size_t> trash_items(std::span<std::string const> paths) {
    ZELVO_CHECK(trash_all(paths));
    return paths.size();
}

Result<void> open_item(std::string_view path) {
    ZELVO_CHECK(check_path(path));
    auto started = process::start_detached(os::opener(std::string(path)));
    if (!started)
        return fail("io", started.error().message);
    return {};
}

}  // namespace zelvo::file_manager
