/*
 * Reads item metadata, lists folders and builds paths through Win32 calls. Two views of an item
 * run through it: own_info reports a link as itself, while read_followed opens the path and lets
 * the system go to the link's end; entry_of combines both. A Listing owns one search handle, whose
 * opening already yields the first item, so next hands that one out before it asks for more.
 * Failures come back as an empty optional or as the system's error text, which needs GetLastError
 * read before another call replaces it.
 */
#include "file-manager/src/windows/file_system.h"

#include <winioctl.h>

#include <cstring>
#include <utility>
#include <vector>

#include "base/windows/utf16.h"
#include "file-manager/src/path_rules.h"

namespace zelvo::file_manager {
namespace {

// ItemInfo carries dwFileAttributes unconverted, so the shared constants must have the very bits
// Windows uses.
static_assert(attribute::kReadOnly == FILE_ATTRIBUTE_READONLY && attribute::kHidden == FILE_ATTRIBUTE_HIDDEN &&
              attribute::kDirectory == FILE_ATTRIBUTE_DIRECTORY &&
              attribute::kReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(IsReparseTagNameSurrogate(kNameSurrogateTag) && !IsReparseTagNameSurrogate(~kNameSurrogateTag));

// Sharing deletion too lets others write, rename or delete the item while its attributes are being
// read.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1
// and low 5 give 4294967301.
std::int64_t time_stamp(FILETIME t) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime);
}

std::uint64_t size_of(DWORD high, DWORD low) { return static_cast<std::uint64_t>(high) << 32 | low; }

// The tag of a reparse point from its reparse data; 0 when it cannot be read.
std::uint32_t reparse_tag(std::wstring const& path) {
    // The flag opens the link itself; without it the open would go on to the target.
    win::UniqueHandle item = open_for_attributes(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!item)
        return 0;
    // The largest reparse data there is; the tag is its first field.
    std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    if (!DeviceIoControl(item.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                         static_cast<DWORD>(data.size()), &got, nullptr) ||
        got < sizeof(DWORD))
        return 0;
    DWORD tag = 0;
    std::memcpy(&tag, data.data(), sizeof tag);
    return tag;
}

}  // namespace

win::UniqueHandle open_for_attributes(std::wstring const& path, DWORD flags) {
    return win::UniqueHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

NativePath NativePath::from_text(std::string_view text) { return {win::wide(text), std::string(text)}; }

NativePath NativePath::child(std::wstring_view name) const {
    // The join rule decides on the text alone; the wide path follows it.
    std::string folder = join_path(text, "", PathStyle::Windows);
    // Extended, not rebuilt from the text: a U+FFFD there may stand for an unpaired surrogate, and
    // converting it back would name another item. A join that lengthened the text added a
    // separator, so the wide path gets one too.
    std::wstring joined = wide;
    if (folder.size() > text.size())
        joined += L'\\';
    joined += name;
    return {std::move(joined), folder + win::narrow(name)};
}

// The code is "io" whatever the number, so a caller that must tell cases apart tests the number
// first.
std::unexpected<Error> os_failure(DWORD code) { return fail("io", win::windows_error_text(code)); }

std::optional<ItemInfo> own_info(std::wstring const& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Unlike an open, this reads the folder's record of the item: it works on
    // files that others hold open without sharing, and never follows a link.
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    ItemInfo info{data.dwFileAttributes, 0, size_of(data.nFileSizeHigh, data.nFileSizeLow),
                  time_stamp(data.ftCreationTime), time_stamp(data.ftLastWriteTime)};
    // Only a reparse point costs this second open. If that fails the item is still reported, with
    // tag 0.
    if (info.attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        info.reparse_tag = reparse_tag(path);
    return info;
}

Result<ItemInfo> read_followed(std::wstring const& path) {
    win::UniqueHandle item = open_for_attributes(path, 0);
    BY_HANDLE_FILE_INFORMATION data;
    if (!item || !GetFileInformationByHandle(item.get(), &data))
        return os_failure(GetLastError());
    return ItemInfo{data.dwFileAttributes, 0, size_of(data.nFileSizeHigh, data.nFileSizeLow),
                    time_stamp(data.ftCreationTime), time_stamp(data.ftLastWriteTime)};
}

std::optional<ItemInfo> followed_info(std::wstring const& path) {
    auto info = read_followed(path);
    return info ? std::optional(*info) : std::nullopt;
}

// True for a link that leads to a folder. False also covers a path that cannot be opened, so it
// does not prove that nothing is there.
bool is_folder(std::wstring const& path) {
    auto info = followed_info(path);
    return info && (info->attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<FmEntry> entry_of(NativePath const& path) {
    auto own = own_info(path.wide);
    if (!own)
        return std::nullopt;
    // Stays empty for a plain item and for a link whose end cannot be read; the latter still gets
    // an entry.
    std::optional<ItemInfo> target;
    if (is_link(own->attributes, own->reparse_tag))
        target = followed_info(path.wide);
    return entry_from(path.text, *own, target);
}

std::optional<std::wstring> full_path(std::wstring const& path) {
    // Without a buffer the call counts the closing NUL, with one it does not: "C:\a" gives 5 here
    // and 4 below. A second result of 5 or more would mean the path no longer fits, and is
    // refused.
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return std::nullopt;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size())
        return std::nullopt;
    full.resize(n);
    return full;
}

Result<Listing> Listing::open(std::wstring const& folder) {
    // An empty path is no folder, though the pattern "*" would list the working one.
    if (folder.empty())
        return os_failure(ERROR_PATH_NOT_FOUND);
    std::wstring pattern = folder;
    wchar_t last = folder.back();
    // "C:" means the drive's current folder, so its pattern is "C:*"; a backslash would list the
    // root instead. "C:\a" becomes "C:\a\*", and "C:\" becomes "C:\*".
    bool bare_drive = folder.size() == 2 && folder[1] == L':';
    if (last != L'\\' && last != L'/' && !bare_drive)
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW first{};
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &first, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        // Saved first, since the calls inside is_folder can replace the last error.
        DWORD code = GetLastError();
        // A drive's root has no "." or "..": empty, it lists nothing at all.
        if (code == ERROR_FILE_NOT_FOUND && is_folder(folder))
            return Listing(INVALID_HANDLE_VALUE, first);
        return os_failure(code);
    }
    return Listing(find, first);
}

Listing::Listing(HANDLE find, WIN32_FIND_DATAW const& first)
    : find_(find), item_(first), pending_(find != INVALID_HANDLE_VALUE) {}

// The source gives up its handle, so the search is closed once.
Listing::Listing(Listing&& other) noexcept
    : find_(std::exchange(other.find_, INVALID_HANDLE_VALUE)), item_(other.item_), pending_(other.pending_) {}

Listing::~Listing() {
    if (find_ != INVALID_HANDLE_VALUE)
        FindClose(find_);
}

// The pointer leads into this Listing: the next call overwrites the item, and moving or destroying
// the Listing leaves the pointer behind.
WIN32_FIND_DATAW const* Listing::next() {
    if (find_ == INVALID_HANDLE_VALUE)
        return nullptr;
    for (;;) {
        if (!pending_ && !FindNextFileW(find_, &item_))
            return nullptr;
        // Cleared even when the pending item is "." or "..", so the loop then fetches a new one
        // instead of testing the same name forever.
        pending_ = false;
        std::wstring_view name = item_.cFileName;
        if (name != L"." && name != L"..")
            return &item_;
    }
}

std::uint32_t Listing::tag_of(WIN32_FIND_DATAW const& item) {
    // The field means something only for a reparse point.
    return (item.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? item.dwReserved0 : 0;
}

}  // namespace zelvo::file_manager
