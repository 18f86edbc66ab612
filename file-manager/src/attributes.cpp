#include "file-manager/src/attributes.h"

namespace zelvo::file_manager {

bool is_link(std::uint32_t attributes, std::uint32_t reparse_tag) {
    if (!(attributes & attribute::kReparsePoint))
        return false;
    return reparse_tag == 0 || (reparse_tag & kNameSurrogateTag) != 0;
}

bool is_walked_folder(std::uint32_t attributes, std::uint32_t reparse_tag) {
    return (attributes & attribute::kDirectory) && !is_link(attributes, reparse_tag);
}

FmEntry entry_from(std::string_view path, ItemInfo const& own, std::optional<ItemInfo> const& target) {
    FmEntry e;
    describe_path(e, path);
    e.link = is_link(own.attributes, own.reparse_tag);
    ItemInfo const& described = e.link && target ? *target : own;
    // A link that leads nowhere is described as itself, and is no folder.
    e.dir = (described.attributes & attribute::kDirectory) && !(e.link && !target);
    e.size = e.dir ? 0 : described.size;
    e.modified = filetime_to_unix(described.modified);
    e.created = filetime_to_unix(described.created);
    e.hidden = e.hidden || (own.attributes & attribute::kHidden);
    e.readonly = (described.attributes & attribute::kReadOnly) != 0;
    return e;
}

}  // namespace zelvo::file_manager
