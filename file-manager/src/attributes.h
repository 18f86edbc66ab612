// What Windows reports of one item (its attribute bits, reparse tag, size and
// times) and what the file manager makes of it. No system call here, so the
// rules are tested on every system.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "file-manager/src/entry.h"

namespace zelvo::file_manager {

namespace attribute {
inline constexpr std::uint32_t kReadOnly = 0x1;
inline constexpr std::uint32_t kHidden = 0x2;
inline constexpr std::uint32_t kDirectory = 0x10;
inline constexpr std::uint32_t kReparsePoint = 0x400;
}  // namespace attribute

// Symbolic links, junctions and mount points carry this bit in their tag.
inline constexpr std::uint32_t kNameSurrogateTag = 0x20000000;

struct ItemInfo {
    std::uint32_t attributes = 0;
    std::uint32_t reparse_tag = 0;  // 0 when no tag could be read
    std::uint64_t size = 0;
    std::int64_t created = 0;   // Windows time stamps (100 ns since 1601)
    std::int64_t modified = 0;
};

// A reparse point whose tag names a surrogate. One whose tag could not be read
// (wine reports its links so) counts as a link too: treated as a plain folder
// it could be walked into without end.
bool is_link(std::uint32_t attributes, std::uint32_t reparse_tag);

// A folder as a listing reports it, and not a link: what a walk goes into.
bool is_walked_folder(std::uint32_t attributes, std::uint32_t reparse_tag);

// The entry of `path` from its own metadata and, for a link, the metadata of
// the link's target when it could be reached.
FmEntry entry_from(std::string_view path, ItemInfo const& own, std::optional<ItemInfo> const& target);

}  // namespace zelvo::file_manager
