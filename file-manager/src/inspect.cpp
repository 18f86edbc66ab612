// Search, properties and preview: they read and never change anything.
#include <algorithm>
#include <vector>

#include "base/text.h"
#include "base/unicode_class.h"
#include "file-manager/src/checked_path.h"
#include "file-manager/src/file_manager.h"
#include "file-manager/src/os.h"
#include "file-manager/src/path_rules.h"

namespace zelvo::file_manager {

FmSearchResult search(std::string_view root, std::string_view query, std::uint64_t limit, std::size_t item_cap) {
    FmSearchResult result;
    if (!path_is_usable(root)) {
        result.complete = true;
        return result;
    }
    std::string q = text::lower_case(query);
    std::size_t examined = 0;
    bool cut = false;
    os::Walk walk{std::string(root)};
    while (!cut && result.entries.size() < limit && walk.next_folder()) {
        while (walk.next_item()) {
            if (examined == item_cap) {
                cut = true;
                break;
            }
            if (result.entries.size() >= limit)
                break;
            ++examined;
            if (text::lower_case(walk.name()).find(q) != std::string::npos)
                if (auto entry = walk.entry())
                    result.entries.push_back(std::move(*entry));
            if (walk.listed_as_folder())
                walk.push();
        }
    }
    result.complete = !cut && result.entries.size() < limit;
    return result;
}

Result<FmProps> properties(std::string_view path, std::size_t item_cap) {
    auto entry = entry_at(path);
    if (!entry)
        return fail("not-found", kNotFound);
    FmProps props{std::move(*entry), std::nullopt};
    // The entry describes what a link leads to: a folder link is walked.
    if (!props.entry.dir)
        return props;
    std::string root(path);
    FmContains totals;
    std::size_t examined = 0;
    bool cut = false;
    os::Walk walk{root};
    while (!cut && walk.next_folder()) {
        while (walk.next_item()) {
            if (examined == item_cap) {
                cut = true;
                break;
            }
            ++examined;
            auto own = walk.own();
            if (!own)
                continue;
            if (own->folder) {
                ++totals.dirs;
                walk.push();
            } else {
                ++totals.files;
                totals.bytes += own->size;
            }
        }
    }
    props.contains = totals;
    return props;
}

namespace os {

Result<std::string> PreviewFile::read_up_to(std::uint64_t limit) {
    std::string out;
    std::vector<char> buffer(64 * 1024);
    while (out.size() < limit) {
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), limit - out.size()));
        ZELVO_TRY(got, read_some(buffer.data(), want));
        if (got == 0)
            break;
        out.append(buffer.data(), got);
    }
    return out;
}

Result<std::string> PreviewFile::read_once(std::size_t most) {
    std::string buffer(most, '\0');
    ZELVO_TRY(got, read_some(buffer.data(), buffer.size()));
    buffer.resize(got);
    return buffer;
}

}  // namespace os

Result<FmPreview> preview(std::string_view path, PreviewLimits const& limits) {
    ZELVO_CHECK(check_path(path));
    std::string p(path);
    ZELVO_TRY(described, os::describe(p));
    FmPreview out;
    if (described.stream)
        return out;
    std::optional<std::string_view> mime;
    if (auto final = final_component(path, kNativeStyle))
        if (auto extension = split_name(*final).extension)
            mime = media_type(*extension);
    if (mime && described.size > limits.media_bytes) {
        out.kind = FmPreview::Kind::Big;
        return out;
    }
    ZELVO_TRY(opened, os::PreviewFile::open(p));
    if (!opened)
        return out;
    // The item may have been swapped since the first look.
    std::uint64_t size = opened->size();
    if (mime) {
        // One byte past the limit tells a file that grew meanwhile.
        ZELVO_TRY(bytes, opened->read_up_to(limits.media_bytes + 1));
        if (bytes.size() > limits.media_bytes) {
            out.kind = FmPreview::Kind::Big;
            return out;
        }
        out.kind = FmPreview::Kind::Media;
        out.mime = std::string(*mime);
        out.data = base64(bytes);
        return out;
    }
    ZELVO_TRY(bytes, opened->read_once(static_cast<std::size_t>(std::min<std::uint64_t>(size, limits.text_bytes))));
    if (std::string_view(bytes).substr(0, limits.probe_bytes).find('\0') != std::string_view::npos)
        return out;
    out.kind = FmPreview::Kind::Text;
    out.text = text::decode_utf8_lossy(bytes);
    out.truncated = bytes.size() < size;
    return out;
}

}  // namespace zelvo::file_manager
