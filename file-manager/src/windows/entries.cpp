// Entries, listings and roots from the Windows file system.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "base/windows/utf16.h"
#include "file-manager/src/checked_path.h"
#include "file-manager/src/file_manager.h"
#include "file-manager/src/path_rules.h"
#include "file-manager/src/windows/file_system.h"

namespace zelvo::file_manager {
namespace {

constexpr auto kStyle = PathStyle::Windows;
// (Assigned from a char: g++ 12 warns wrongly of an overlap for the one-letter literal.)
constexpr char kSeparator = '\\';

struct PlaceRow {
    char const* id;
    KNOWNFOLDERID const* folder;
    char const* name;  // under the profile when the system names no folder
};
PlaceRow const kPlaces[] = {
    {"desktop", &FOLDERID_Desktop, "Desktop"},  {"documents", &FOLDERID_Documents, "Documents"},
    {"downloads", &FOLDERID_Downloads, "Downloads"}, {"pictures", &FOLDERID_Pictures, "Pictures"},
    {"music", &FOLDERID_Music, "Music"},        {"videos", &FOLDERID_Videos, "Videos"},
};

// The variable as UTF-8; "" when unset or not valid UTF-16.
std::string env_text(wchar_t const* name) {
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value.data(), static_cast<int>(value.size()), nullptr,
                                0, nullptr, nullptr);
    return n > 0 ? win::narrow(value) : std::string();
}

// Where the system keeps the folder (redirected ones included); none when
// it names none. Nothing is created.
std::optional<std::string> known_folder(KNOWNFOLDERID const& id) {
    wchar_t* path = nullptr;
    std::optional<std::string> found;
    if (SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path) == S_OK && path && *path)
        found = win::narrow(path);
    CoTaskMemFree(path);
    return found;
}

std::vector<FmDrive> drives() {
    std::vector<FmDrive> out;
    std::wstring roots(GetLogicalDriveStringsW(0, nullptr), L'\0');
    roots.resize(GetLogicalDriveStringsW(static_cast<DWORD>(roots.size()), roots.data()));
    // An empty card reader answers "not ready" here, not with a dialog.
    DWORD old_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, &old_mode);
    for (std::size_t at = 0; at < roots.size() && roots[at];) {
        std::wstring root = roots.c_str() + at;
        at += root.size() + 1;
        UINT type = GetDriveTypeW(root.c_str());
        if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN)
            continue;
        if (!GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0) ||
            !followed_info(root))
            continue;
        std::string text = win::narrow(root);
        out.push_back({text, text});
    }
    SetThreadErrorMode(old_mode, nullptr);
    return out;
}

}  // namespace

std::optional<FmEntry> entry_at(std::string_view path) {
    if (!path_is_usable(path))
        return std::nullopt;
    return entry_of(NativePath::from_text(path));
}

Result<FmListing> list_folder(std::string_view path) {
    ZELVO_CHECK(check_path(path));
    NativePath folder = NativePath::from_text(path);
    ZELVO_TRY(listing_items, Listing::open(folder.wide));
    FmListing listing;
    listing.path = std::string(path);
    if (auto parent = parent_path(path, kStyle))
        listing.parent = std::string(*parent);
    while (WIN32_FIND_DATAW const* item = listing_items.next())
        if (auto entry = entry_of(folder.child(item->cFileName)))
            listing.entries.push_back(std::move(*entry));
    sort_listing(listing.entries);
    return listing;
}

FmRoots roots() {
    FmRoots r;
    std::string home = env_text(L"USERPROFILE");
    r.places.push_back({"home", home});
    for (PlaceRow const& row : kPlaces) {
        // Without a profile the bare names stand, as under the working folder.
        std::optional<std::string> known = home.empty() ? std::nullopt : known_folder(*row.folder);
        std::string path = known ? *known : join_path(home, row.name, kStyle);
        if (path != home && is_folder(win::wide(path)))
            r.places.push_back({row.id, path});
    }
    r.drives = drives();
    r.sep = std::string(1, kSeparator);
    return r;
}

}  // namespace zelvo::file_manager
