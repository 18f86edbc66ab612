/*
 * Reads desktop entry text into a key map, finds entry files across a list of folders, and splits
 * colon-separated folder lists. The parser walks the text line by line as views and copies only
 * the keys and values it keeps. Input that doesn't fit is skipped rather than reported; only
 * unreadable text or a missing entry group gives no result.
 */
#include "base/xdg.h"

#include <algorithm>
#include <system_error>

#include "base/file_text.h"
#include "base/text.h"
#include "base/utf8_path.h"

namespace zelvo::xdg {
namespace {

std::string unescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (char c = value[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default: out += '\\', out += c;
        }
    }
    return out;
}

}  // namespace

std::optional<EntryKeys> desktop_entry_keys(std::string_view text) {
    bool in_group = false, seen_group = false;
    EntryKeys keys;
    while (!text.empty()) {
        std::size_t const end = std::min(text.find('\n'), text.size());
        std::string_view const line = text::trim(text.substr(0, end));
        // The last line may lack a newline; end is then the text's size, and the clamp keeps end +
        // 1 from running past it.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            in_group = line == "[Desktop Entry]";
            seen_group = seen_group || in_group;
            continue;
        }
        auto eq = line.find('=');
        if (!in_group || eq == std::string_view::npos)
            continue;
        // Splits at the first '=', so "Exec=a=b" gives the value "a=b". Trimming comes before
        // unescaping, so a space written as \s at either end survives.
        keys.insert_or_assign(std::string(text::trim(line.substr(0, eq))), unescape(text::trim(line.substr(eq + 1))));
    }
    if (!seen_group)
        return std::nullopt;
    return keys;
}

std::optional<EntryKeys> read_desktop_entry(std::filesystem::path const& path) {
    auto text = read_file_text(path);
    if (!text)
        return std::nullopt;
    return desktop_entry_keys(*text);
}

std::map<std::string, EntryFile, std::less<>> desktop_entry_files(std::vector<std::filesystem::path> const& folders) {
    namespace fs = std::filesystem;
    std::map<std::string, EntryFile, std::less<>> found;
    for (std::size_t index = 0; index < folders.size(); ++index) {
        std::error_code ec;
        for (auto it = fs::directory_iterator(folders[index], ec); !ec && it != fs::directory_iterator();
             it.increment(ec)) {
            std::string name = path_utf8(it->path().filename());
            // Kept apart from ec, which ends the loop: a file whose type can't be read is skipped
            // alone.
            std::error_code kind_ec;
            if (name.ends_with(".desktop") && it->is_regular_file(kind_ec))
                found.try_emplace(std::move(name), EntryFile{it->path(), index});
        }
    }
    return found;
}

std::vector<std::filesystem::path> folder_list(std::optional<std::string> const& list, std::string_view fallback) {
    // The fallback is chosen before filtering, so a list with only relative items gives no
    // folders.
    std::string_view rest = list && !list->empty() ? std::string_view(*list) : fallback;
    std::vector<std::filesystem::path> folders;
    while (true) {
        std::size_t const colon = rest.find(':');
        std::string_view const item = rest.substr(0, colon);
        if (item.starts_with('/'))
            folders.emplace_back(item);
        if (colon == std::string_view::npos)
            return folders;
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace zelvo::xdg
