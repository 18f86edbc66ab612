// Search, properties and preview: they read and never change anything.
#include <windows.h>

#include <algorithm>

#include "base/text.h"
#include "base/unicode_class.h"
#include "base/windows/unique_handle.h"
#include "base/windows/utf16.h"
#include "file-manager/src/checked_path.h"
#include "file-manager/src/file_manager.h"
#include "file-manager/src/path_rules.h"
#include "file-manager/src/windows/file_system.h"

namespace zelvo::file_manager {
namespace {

// A walk with an explicit stack of folders. Only folders that are no link
// are pushed, so a link or junction leading back up is never walked.
class Walk {
public:
    explicit Walk(NativePath root) { stack_.push_back(std::move(root)); }

    // Lists the next pending folder that opens; none when every folder is done.
    std::optional<std::pair<NativePath, Listing>> next() {
        while (!stack_.empty()) {
            NativePath folder = std::move(stack_.back());
            stack_.pop_back();
            if (auto listing = Listing::open(folder.wide))
                return std::pair{std::move(folder), std::move(*listing)};
        }
        return std::nullopt;
    }

    void push(NativePath folder) { stack_.push_back(std::move(folder)); }

private:
    std::vector<NativePath> stack_;
};

bool walks_into(WIN32_FIND_DATAW const& item) { return is_walked_folder(item.dwFileAttributes, Listing::tag_of(item)); }

// A console, pipe or device has no content to show, only a stream.
bool is_disk_file(HANDLE file) { return GetFileType(file) == FILE_TYPE_DISK; }

// Reads up to `limit` bytes, in as many reads as it takes.
Result<std::string> read_up_to(HANDLE file, std::uint64_t limit) {
    std::string out;
    std::vector<char> buffer(64 * 1024);
    while (out.size() < limit) {
        auto want = static_cast<DWORD>(std::min<std::uint64_t>(buffer.size(), limit - out.size()));
        DWORD got = 0;
        if (!ReadFile(file, buffer.data(), want, &got, nullptr))
            return os_failure(GetLastError());
        if (got == 0)
            break;
        out.append(buffer.data(), got);
    }
    return out;
}

}  // namespace

FmSearchResult search(std::string_view root, std::string_view query, std::uint64_t limit, std::size_t item_cap) {
    FmSearchResult result;
    if (!path_is_usable(root)) {
        result.complete = true;
        return result;
    }
    std::string q = text::lower_case(query);
    std::size_t examined = 0;
    bool cut = false;
    Walk walk{NativePath::from_text(root)};
    while (!cut && result.entries.size() < limit) {
        auto folder = walk.next();
        if (!folder)
            break;
        auto& [path, listing] = *folder;
        while (WIN32_FIND_DATAW const* item = listing.next()) {
            if (examined == item_cap) {
                cut = true;
                break;
            }
            if (result.entries.size() >= limit)
                break;
            ++examined;
            NativePath full = path.child(item->cFileName);
            if (text::lower_case(win::narrow(item->cFileName)).find(q) != std::string::npos)
                if (auto entry = entry_of(full))
                    result.entries.push_back(std::move(*entry));
            if (walks_into(*item))
                walk.push(std::move(full));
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
    NativePath root = NativePath::from_text(path);
    if (!is_folder(root.wide))
        return props;
    FmContains totals;
    std::size_t examined = 0;
    Walk walk{root};
    bool cut = false;
    while (!cut) {
        auto folder = walk.next();
        if (!folder)
            break;
        auto& [folder_path, listing] = *folder;
        while (WIN32_FIND_DATAW const* item = listing.next()) {
            if (examined == item_cap) {
                cut = true;
                break;
            }
            ++examined;
            NativePath full = folder_path.child(item->cFileName);
            auto own = own_info(full.wide);
            if (!own)
                continue;
            if (is_walked_folder(own->attributes, own->reparse_tag)) {
                ++totals.dirs;
                walk.push(std::move(full));
            } else {
                ++totals.files;
                totals.bytes += own->size;
            }
        }
    }
    props.contains = totals;
    return props;
}

Result<FmPreview> preview(std::string_view path, PreviewLimits const& limits) {
    ZELVO_CHECK(check_path(path));
    std::wstring const wide = win::wide(path);
    ZELVO_TRY(info, read_followed(wide));
    std::optional<std::string_view> mime;
    if (auto final = final_component(path, PathStyle::Windows))
        if (auto extension = split_name(*final).extension)
            mime = media_type(*extension);
    FmPreview out;
    if (mime && info.size > limits.media_bytes) {
        out.kind = FmPreview::Kind::Big;
        return out;
    }
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder fails here, as it should.
    win::UniqueHandle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return os_failure(GetLastError());
    if (!is_disk_file(file.get()))
        return out;
    // The item may have been swapped since the first look.
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size))
        return os_failure(GetLastError());
    auto const bytes_now = static_cast<std::uint64_t>(size.QuadPart);
    if (mime) {
        // One byte past the limit tells a file that grew meanwhile.
        ZELVO_TRY(bytes, read_up_to(file.get(), limits.media_bytes + 1));
        if (bytes.size() > limits.media_bytes) {
            out.kind = FmPreview::Kind::Big;
            return out;
        }
        out.kind = FmPreview::Kind::Media;
        out.mime = std::string(*mime);
        out.data = base64(bytes);
        return out;
    }
    std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(bytes_now, limits.text_bytes)), '\0');
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
        return os_failure(GetLastError());
    buffer.resize(got);
    if (std::string_view(buffer).substr(0, limits.probe_bytes).find('\0') != std::string_view::npos)
        return out;
    out.kind = FmPreview::Kind::Text;
    out.text = text::decode_utf8_lossy(buffer);
    out.truncated = got < bytes_now;
    return out;
}

}  // namespace zelvo::file_manager
