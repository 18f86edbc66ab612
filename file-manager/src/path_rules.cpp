/*
 * Splits path texts into prefix, root and components, and answers each question about a path from
 * those parts. parse() does the splitting; final_component, parent_path and absolute read its
 * offsets and views, and replace_final and numbered_name build on those. lies_inside makes both
 * paths absolute and compares them name by name. The parsed views point into the text that was
 * passed in, so that text must outlive them.
 */
#include "file-manager/src/path_rules.h"

#include <vector>

#include "base/unicode_class.h"

namespace zelvo::file_manager {
namespace {

enum class PrefixKind { None, Disk, Unc, Verbatim, Device };

enum class ComponentKind { CurDir, ParentDir, Name };

// parent_path cuts the original text at `end`, which keeps the caller's own separators: in
// "C:/Users//Public/." the name Users ends at 8, so the parent is "C:/Users".
struct Component {
    ComponentKind kind;
    std::string_view text;
    std::size_t end;  // offset just past the component in the path text
};

struct Parsed {
    PrefixKind prefix_kind = PrefixKind::None;
    std::string_view prefix;
    bool has_root = false;
    std::size_t root_end = 0;  // offset past the prefix and the root separator
    std::vector<Component> components;
};

bool is_separator(char c, PathStyle style, bool verbatim) {
    if (c == '/')
        return style == PathStyle::Posix || (style == PathStyle::Windows && !verbatim);
    return c == '\\' && style == PathStyle::Windows;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Offset of the next separator at or after `from`, or the text's end.
std::size_t next_separator(std::string_view path, std::size_t from, PathStyle style, bool verbatim) {
    while (from < path.size() && !is_separator(path[from], style, verbatim))
        ++from;
    return from;
}

// Length of a Windows prefix and its kind.
std::pair<PrefixKind, std::size_t> windows_prefix(std::string_view path) {
    auto sep = [](char c) { return c == '\\' || c == '/'; };
    if (path.starts_with("\\\\?\\")) {
        std::string_view rest = path.substr(4);
        if (rest.starts_with("UNC\\")) {
            std::size_t server_end = next_separator(path, 8, PathStyle::Windows, true);
            std::size_t share_end = server_end < path.size()
                                        ? next_separator(path, server_end + 1, PathStyle::Windows, true)
                                        : server_end;
            return {PrefixKind::Verbatim, share_end};
        }
        if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':')
            return {PrefixKind::Verbatim, 6};
        return {PrefixKind::Verbatim, next_separator(path, 4, PathStyle::Windows, true)};
    }
    if (path.starts_with("\\\\.\\"))
        return {PrefixKind::Device, next_separator(path, 4, PathStyle::Windows, false)};
    if (path.size() >= 2 && sep(path[0]) && sep(path[1])) {
        std::size_t server_end = next_separator(path, 2, PathStyle::Windows, false);
        if (server_end == 2)
            return {PrefixKind::None, 0};  // "\\" with no server: a root and empty names
        // A share may be absent: \\server alone is then all prefix.
        std::size_t share_end =
            server_end < path.size() ? next_separator(path, server_end + 1, PathStyle::Windows, false) : server_end;
        return {PrefixKind::Unc, share_end};
    }
    if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':')
        return {PrefixKind::Disk, 2};
    return {PrefixKind::None, 0};
}

Parsed parse(std::string_view path, PathStyle style) {
    Parsed p;
    std::size_t pos = 0;
    if (style == PathStyle::Windows) {
        auto [kind, length] = windows_prefix(path);
        p.prefix_kind = kind;
        p.prefix = path.substr(0, length);
        pos = length;
    }
    bool verbatim = p.prefix_kind == PrefixKind::Verbatim;
    if (pos < path.size() && is_separator(path[pos], style, verbatim)) {
        p.has_root = true;
        ++pos;
    }
    // For "C:\Users" this is 3, so a parent cut here is "C:\" with its root separator, not the
    // bare drive.
    p.root_end = pos;
    bool first = true;
    // `pos` may equal the size, after a trailing separator or for an empty text. That pass sees an
    // empty name, which adds no component, and then ends the loop.
    while (pos <= path.size()) {
        std::size_t end = next_separator(path, pos, style, verbatim);
        std::string_view text = path.substr(pos, end - pos);
        // Kept as a component, not resolved here: final_component must answer none for "a/..", and
        // absolute does the resolving.
        if (text == "..") {
            p.components.push_back({ComponentKind::ParentDir, text, end});
        } else if (text == ".") {
            // Only a leading "." of a relative path counts.
            if (first && p.prefix.empty() && !p.has_root)
                p.components.push_back({ComponentKind::CurDir, text, end});
        } else if (!text.empty()) {
            p.components.push_back({ComponentKind::Name, text, end});
        }
        first = false;
        if (end >= path.size())
            break;
        pos = end + 1;
    }
    return p;
}

char separator_of(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

// The absolute form as a prefix (empty for POSIX) and resolved names.
struct Absolute {
    std::string prefix;
    std::vector<std::string> names;
};

// A drive without a root is not absolute: "C:x" still depends on a working folder, while "C:\x"
// does not.
bool is_absolute(Parsed const& p, PathStyle style) {
    if (style == PathStyle::Posix)
        return p.has_root;
    switch (p.prefix_kind) {
    case PrefixKind::Unc:
    case PrefixKind::Verbatim:
    case PrefixKind::Device:
        return true;
    case PrefixKind::Disk:
        return p.has_root;
    case PrefixKind::None:
        return false;
    }
    return false;
}

Absolute absolute(std::string_view path, std::string_view cwd, PathStyle style) {
    Parsed p = parse(path, style);
    std::string combined;
    if (is_absolute(p, style)) {
        combined = path;
    } else if (style == PathStyle::Windows && p.prefix_kind == PrefixKind::Disk) {
        // "C:name": against the working folder when it is on that drive.
        Parsed c = parse(cwd, style);
        // With the working folder "C:\work", "C:x" becomes "C:\work\x", but "D:x" becomes "D:\x",
        // since the working folder says nothing about drive D.
        bool same_drive = c.prefix_kind == PrefixKind::Disk && text::lower_case(c.prefix) == text::lower_case(p.prefix);
        combined = same_drive ? join_path(cwd, path.substr(2), style)
                              : std::string(p.prefix) + "\\" + std::string(path.substr(2));
    } else if (style == PathStyle::Windows && p.has_root) {
        // "\name": on the working folder's drive.
        Parsed c = parse(cwd, style);
        combined = std::string(c.prefix) + std::string(path);
    } else {
        combined = join_path(cwd, path, style);
    }
    // The views in `q` point into the local `combined`, so prefix and names are copied into
    // strings before returning.
    Parsed q = parse(combined, style);
    Absolute out;
    out.prefix = std::string(q.prefix);
    if (style == PathStyle::Windows) {
        for (char& c : out.prefix)
            if (c == '/')
                c = '\\';
        // Slashes and letter case are evened out so that prefixes can be compared as plain texts:
        // \\SRV\share equals //srv/share.
        out.prefix = text::lower_case(out.prefix);
    }
    for (Component const& c : q.components) {
        if (c.kind == ComponentKind::ParentDir) {
            // A ".." at the root has nothing to remove and stays at the root, so "/../a" gives
            // just "a".
            if (!out.names.empty())
                out.names.pop_back();
        } else if (c.kind == ComponentKind::Name) {
            out.names.emplace_back(style == PathStyle::Windows ? text::lower_case(c.text) : std::string(c.text));
        }
    }
    return out;
}

}  // namespace

std::optional<std::string_view> final_component(std::string_view path, PathStyle style) {
    Parsed p = parse(path, style);
    if (p.components.empty() || p.components.back().kind != ComponentKind::Name)
        return std::nullopt;
    return p.components.back().text;
}

std::optional<std::string_view> parent_path(std::string_view path, PathStyle style) {
    Parsed p = parse(path, style);
    if (p.components.empty())
        return std::nullopt;
    // With one component, what remains is the prefix and root: "/home" gives "/", "C:docs" gives
    // "C:" and "docs" gives "".
    if (p.components.size() == 1)
        return path.substr(0, p.root_end);
    return path.substr(0, p.components[p.components.size() - 2].end);
}

std::string join_path(std::string_view dir, std::string_view name, PathStyle style) {
    std::string out(dir);
    bool ends_in_separator = !dir.empty() && (dir.back() == '/' || (style == PathStyle::Windows && dir.back() == '\\'));
    // A separator after a bare "C:" would change the meaning, from a name in that drive's current
    // folder to one in its root.
    bool bare_drive = style == PathStyle::Windows && dir.size() == 2 && is_ascii_letter(dir[0]) && dir[1] == ':';
    if (!dir.empty() && !ends_in_separator && !bare_drive)
        out += separator_of(style);
    out += name;
    return out;
}

NameParts split_name(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {name, std::nullopt};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string replace_final(std::string_view path, std::string_view name, PathStyle style) {
    // Past this check there is a component, so parent_path has an answer to dereference.
    // Separators after the old name are dropped: "/d/sub/" with "y" gives "/d/y".
    if (!final_component(path, style))
        return join_path(path, name, style);
    return join_path(*parent_path(path, style), name, style);
}

bool is_valid_new_name(std::string_view name) {
    return !name.empty() && name.find_first_of("/\\:*?\"<>|") == std::string_view::npos;
}

// The number goes before the last extension only, so "a.tar.gz" becomes "a.tar (2).gz". A path
// without a final name has an empty stem: "/" gives "/ (2)".
std::string numbered_name(std::string_view path, int n, PathStyle style) {
    NameParts parts;
    if (auto final = final_component(path, style))
        parts = split_name(*final);
    std::string name = std::string(parts.stem) + " (" + std::to_string(n) + ")";
    if (parts.extension)
        name += "." + std::string(*parts.extension);
    return replace_final(path, name, style);
}

bool lies_inside(std::string_view inner, std::string_view outer, std::string_view cwd, PathStyle style) {
    Absolute in = absolute(inner, cwd, style);
    Absolute out = absolute(outer, cwd, style);
    // The length test also keeps in.names[i] within range in the loop below.
    if (in.prefix != out.prefix || out.names.size() > in.names.size())
        return false;
    // Whole names are compared, not text beginnings, so "C:\ab" is not inside "C:\a". An outer
    // path that is only a root has no names and holds everything with its prefix.
    for (std::size_t i = 0; i < out.names.size(); ++i)
        if (in.names[i] != out.names[i])
            return false;
    return true;
}

}  // namespace zelvo::file_manager
