// The Win32 file-system calls the file manager's Windows side shares: the
// metadata of one item, folder listings and paths kept in both encodings.
// Windows-only.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/windows/unique_handle.h"
#include "file-manager/src/attributes.h"
#include "file-manager/src/entry.h"

namespace zelvo::file_manager {

// A path as the system takes it and as pages are answered with it. Names that
// come from a listing may hold unpaired surrogates: the wide path keeps them,
// so the item can be read again, while the text shows U+FFFD.
struct NativePath {
    std::wstring wide;
    std::string text;

    static NativePath from_text(std::string_view text);
    // The folder joined with a name as the listing reports it.
    NativePath child(std::wstring_view name) const;
};

// "The system cannot find the file specified. (os error 2)"
std::unexpected<Error> os_failure(DWORD code);

// The item opened to read its attributes, whatever its kind (a folder needs
// FILE_FLAG_BACKUP_SEMANTICS, which this passes with `flags`); none when it
// cannot be opened.
win::UniqueHandle open_for_attributes(std::wstring const& path, DWORD flags = 0);

// The item itself, a link not followed; none when it cannot be read.
std::optional<ItemInfo> own_info(std::wstring const& path);
// The item at the end of any links; the system's error when it cannot be reached.
Result<ItemInfo> read_followed(std::wstring const& path);
std::optional<ItemInfo> followed_info(std::wstring const& path);

bool is_folder(std::wstring const& path);

// The item's entry, none when its own metadata cannot be read.
std::optional<FmEntry> entry_of(NativePath const& path);

// The path made absolute against the working folder, "." and ".." resolved;
// none when the system cannot.
std::optional<std::wstring> full_path(std::wstring const& path);

// One folder's items but "." and "..", in the order the file system lists them.
class Listing {
public:
    // Fails with the system's error when the folder cannot be listed.
    static Result<Listing> open(std::wstring const& folder);

    Listing(Listing&& other) noexcept;
    Listing& operator=(Listing&&) = delete;
    Listing(Listing const&) = delete;
    ~Listing();

    // The next item, none at the end (or when the listing fails to go on).
    WIN32_FIND_DATAW const* next();

    // The reparse tag a listed item carries, 0 when it is no reparse point.
    static std::uint32_t tag_of(WIN32_FIND_DATAW const& item);

private:
    Listing(HANDLE find, WIN32_FIND_DATAW const& first);

    HANDLE find_ = INVALID_HANDLE_VALUE;  // none for a listing without items
    WIN32_FIND_DATAW item_{};
    bool pending_ = false;  // item_ holds an item next() has not handed out
};

}  // namespace zelvo::file_manager
