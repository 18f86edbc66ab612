// The freedesktop.org formats read by more than one family: desktop entry
// files and the colon-separated folder lists of the XDG variables. The
// callers read the environment.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::xdg {

using EntryKeys = std::map<std::string, std::string, std::less<>>;

// The keys of the "[Desktop Entry]" group, each value with its escapes
// (\s \n \t \r \\) undone; none when the text has no such group. Localised
// keys keep their name ("Name[de]"); of a key given twice the last counts.
std::optional<EntryKeys> desktop_entry_keys(std::string_view text);

// desktop_entry_keys() of the file at `path`; none also when it cannot be read.
std::optional<EntryKeys> read_desktop_entry(std::filesystem::path const& path);

struct EntryFile {
    std::filesystem::path path;
    std::size_t folder = 0;  // the index of its folder in the list searched
};

// The "*.desktop" files (links followed) of `folders` by desktop file id, the
// file's name: each from the first folder that has the id, which hides the
// files of that id in later folders. A folder that cannot be read adds none.
std::map<std::string, EntryFile, std::less<>> desktop_entry_files(std::vector<std::filesystem::path> const& folders);

// The folders of a list such as XDG_DATA_DIRS, in order. Empty and relative
// items are not folders of the list; an unset or empty list is `fallback`.
std::vector<std::filesystem::path> folder_list(std::optional<std::string> const& list, std::string_view fallback);

}  // namespace zelvo::xdg
