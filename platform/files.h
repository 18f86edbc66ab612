// Files of this user, reached by name but never through a link planted at
// the name: the sign-in's lock and marker, the app store's downloads.
#pragma once

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo::platform {

// Which folder `dir` names, links followed: the same for every path to it
// (a link back up, a bind mount). None when it names no folder.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;

    auto operator<=>(FolderIdentity const&) const = default;
};
std::optional<FolderIdentity> folder_identity(std::filesystem::path const& dir);

// A real folder (not a link) that belongs to this user, whoever else may use it.
bool is_own_folder(std::filesystem::path const& dir);

// The size of the regular file at `path`; none for a link, a folder or nothing.
std::optional<std::uint64_t> regular_file_size(std::filesystem::path const& path);

// Removes the file (a link itself, not what it names). False when nothing
// was removed.
bool remove_file(std::filesystem::path const& path);

// Makes `path` with `bytes` in it (owner-only), only when nothing stands at
// the name. Fails with an errno value: EEXIST when something does.
std::expected<void, int> create_new_file(std::filesystem::path const& path, std::string_view bytes);

// Puts `bytes` in place of what the file at `path` held, making it
// (owner-only) when missing. Fails with an errno value.
std::expected<void, int> replace_file(std::filesystem::path const& path, std::string_view bytes);

// At most `limit` bytes of a regular file of this user; none otherwise.
std::optional<std::string> read_own_file(std::filesystem::path const& path, std::size_t limit);

// When the entry at `path` (a link itself) was last written.
std::optional<std::chrono::system_clock::time_point> last_written(std::filesystem::path const& path);

// Sets the last write time of the entry at `path` (a link itself) to now.
// False when it could not (most often: it is gone).
bool touch(std::filesystem::path const& path);

}  // namespace zelvo::platform
