// Path texts taken apart and put together without touching the disk, by the
// rules of either path style, so the Windows rules are tested on any system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvo::file_manager {

enum class PathStyle {
    Posix,    // "/" separates; "/" alone is the root
    Windows,  // "\" and "/" separate; drive, UNC, \\?\ and \\.\ prefixes
};

#ifdef _WIN32
inline constexpr PathStyle kNativeStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativeStyle = PathStyle::Posix;
#endif

// The last component when it is a name: none for "", a path ending in ".."
// or a path that is only a prefix and/or a root.
std::optional<std::string_view> final_component(std::string_view path, PathStyle style);

// The path without its last component: none when nothing but a prefix and/or
// a root is left to take away; "" for a single relative name.
std::optional<std::string_view> parent_path(std::string_view path, PathStyle style);

// The folder path, a separator unless it already ends in one (or is empty, or
// a bare Windows drive such as C:), then the name.
std::string join_path(std::string_view dir, std::string_view name, PathStyle style);

// A final component split at its last dot. A name whose only dot is its first
// character (.bashrc) has no extension; "name." has an empty one.
struct NameParts {
    std::string_view stem;
    std::optional<std::string_view> extension;
};
NameParts split_name(std::string_view name);

// The path with its final component replaced; a path without one gets the
// name joined to it.
std::string replace_final(std::string_view path, std::string_view name, PathStyle style);

// A name that a rename may give: not empty, and none of / \ : * ? " < > |
// (which Windows refuses in a name or reads as a path).
bool is_valid_new_name(std::string_view name);

// The n-th free-name candidate: "<stem> (<n>).<ext>" in place of the final component.
std::string numbered_name(std::string_view path, int n, PathStyle style);

// Whether `inner` is `outer` itself or lies below it, both made absolute
// against `cwd` with "." and ".." resolved; Windows compares without regard
// to letter case.
bool lies_inside(std::string_view inner, std::string_view outer, std::string_view cwd, PathStyle style);

}  // namespace zelvo::file_manager
