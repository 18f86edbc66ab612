// Operations that change files. Every name is taken with a call that fails
// when something is already there (MoveFileExW without replacing, CopyFileExW
// with COPY_FILE_FAIL_IF_EXISTS, CREATE_NEW, CreateDirectoryW), so nothing
// that appears after a check is ever overwritten.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "base/process.h"
#include "base/text.h"
#include "base/windows/utf16.h"
#include "file-manager/src/checked_path.h"
#include "file-manager/src/file_manager.h"
#include "file-manager/src/free_name.h"
#include "file-manager/src/os.h"
#include "file-manager/src/path_rules.h"
#include "file-manager/src/windows/file_system.h"
#include "file-manager/src/windows/recycle_bin.h"

namespace zelvo::file_manager {
namespace {

constexpr auto kStyle = PathStyle::Windows;
constexpr char kOpener[] = "explorer";
// What a copy that meets a link loop, or goes too deep, fails with.
constexpr DWORD kLoopError = ERROR_CANT_RESOLVE_FILENAME;

bool name_taken(DWORD code) { return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS; }

// Any item at the path, a link that leads nowhere included. Windows names
// differ only by letter case, so "A.txt" is taken where "a.txt" is.
bool occupied(std::string const& path) { return own_info(win::wide(path)).has_value(); }

// The folder and every missing parent; a folder already there is no failure.
Result<void> create_folder_all(std::string const& path) {
    std::wstring wide = win::wide(path);
    if (path.empty() || is_folder(wide))
        return {};
    if (CreateDirectoryW(wide.c_str(), nullptr))
        return {};
    DWORD code = GetLastError();
    if (code == ERROR_PATH_NOT_FOUND) {
        auto parent = parent_path(path, kStyle);
        if (!parent || parent->empty())
            return os_failure(code);
        ZELVO_CHECK(create_folder_all(std::string(*parent)));
        if (CreateDirectoryW(wide.c_str(), nullptr))
            return {};
        code = GetLastError();
    }
    if (code == ERROR_ALREADY_EXISTS && is_folder(wide))
        return {};
    return os_failure(code);
}

struct FolderId {
    DWORD volume;
    DWORD index_high;
    DWORD index_low;
    bool operator==(FolderId const&) const = default;
};

std::optional<FolderId> folder_id(std::wstring const& path) {
    win::UniqueHandle folder = open_for_attributes(path);
    BY_HANDLE_FILE_INFORMATION info;
    if (!folder || !GetFileInformationByHandle(folder.get(), &info))
        return std::nullopt;
    return FolderId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// One copy of an item, links followed as the plain items they lead to.
class TreeCopy {
public:
    Result<Taken> run(std::string const& source, std::string const& target) {
        NativePath from = NativePath::from_text(source);
        if (!is_folder(from.wide))
            return copy_file(from.wide, win::wide(target), Place::Top);
        if (auto parent = parent_path(target, kStyle))
            ZELVO_CHECK(create_folder_all(std::string(*parent)));
        NativePath to = NativePath::from_text(target);
        if (!CreateDirectoryW(to.wide.c_str(), nullptr))
            return name_taken(GetLastError()) ? Result<Taken>(Taken::Occupied) : os_failure(GetLastError());
        ZELVO_CHECK(copy_folder(from, to, 1));
        return Taken::Placed;
    }

private:
    // Only the top item may find its name taken: inside a folder made by this
    // copy, an item already there is somebody else's, and an error.
    enum class Place { Top, Inside };

    Result<Taken> copy_file(std::wstring const& from, std::wstring const& to, Place place) {
        // A console, pipe or device has no content to copy, only a stream.
        win::UniqueHandle source(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!source)
            return os_failure(GetLastError());
        if (GetFileType(source.get()) != FILE_TYPE_DISK)
            return os_failure(ERROR_NOT_SUPPORTED);
        source.reset();
        if (CopyFileExW(from.c_str(), to.c_str(), nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS))
            return Taken::Placed;
        DWORD code = GetLastError();
        return name_taken(code) && place == Place::Top ? Result<Taken>(Taken::Occupied) : os_failure(code);
    }

    Result<void> copy_folder(NativePath const& from, NativePath const& to, int depth) {
        if (depth > kCopyDepthLimit)
            return os_failure(kLoopError);
        auto from_id = folder_id(from.wide);
        auto to_id = folder_id(to.wide);
        if (!from_id || !to_id)
            return os_failure(GetLastError());
        if (std::ranges::find(open_, *from_id) != open_.end())
            return os_failure(kLoopError);
        // The copy's own folders count too: a link into the target would
        // read what the copy is still writing.
        open_.push_back(*from_id);
        open_.push_back(*to_id);
        auto result = copy_entries(from, to, depth);
        open_.resize(open_.size() - 2);
        return result;
    }

    Result<void> copy_entries(NativePath const& from, NativePath const& to, int depth) {
        ZELVO_TRY(listing, Listing::open(from.wide));
        while (WIN32_FIND_DATAW const* item = listing.next()) {
            NativePath child_from = from.child(item->cFileName);
            NativePath child_to = to.child(item->cFileName);
            if (!is_folder(child_from.wide)) {
                ZELVO_CHECK(copy_file(child_from.wide, child_to.wide, Place::Inside));
                continue;
            }
            if (!CreateDirectoryW(child_to.wide.c_str(), nullptr))
                return os_failure(GetLastError());
            ZELVO_CHECK(copy_folder(child_from, child_to, depth + 1));
        }
        return {};
    }

    std::vector<FolderId> open_;
};

}  // namespace

Result<std::string> rename_item(std::string_view path, std::string_view name) {
    ZELVO_CHECK(check_path(path));
    if (!is_valid_new_name(name))
        return fail("invalid", kInvalidName);
    ZELVO_CHECK(check_path(name));
    std::string target = replace_final(path, name, kStyle);
    // Also the item's own name in another letter case: the same item.
    if (occupied(target))
        return fail("exists", kNameTaken);
    if (!MoveFileExW(win::wide(path).c_str(), win::wide(target).c_str(), 0))
        return name_taken(GetLastError()) ? fail("exists", kNameTaken) : os_failure(GetLastError());
    return target;
}

Result<std::string> new_file(std::string_view path) {
    ZELVO_CHECK(check_path(path));
    return at_free_name(std::string(path), [](std::string const& candidate) -> Result<Taken> {
        win::UniqueHandle file(CreateFileW(win::wide(candidate).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file)
            return Taken::Placed;
        return name_taken(GetLastError()) ? Result<Taken>(Taken::Occupied) : os_failure(GetLastError());
    });
}

Result<std::string> make_folder(std::string_view path) {
    ZELVO_CHECK(check_path(path));
    if (auto parent = parent_path(path, kStyle))
        ZELVO_CHECK(create_folder_all(std::string(*parent)));
    auto made = at_free_name(std::string(path), [](std::string const& candidate) -> Result<Taken> {
        if (CreateDirectoryW(win::wide(candidate).c_str(), nullptr))
            return Taken::Placed;
        return name_taken(GetLastError()) ? Result<Taken>(Taken::Occupied) : os_failure(GetLastError());
    });
    // Every name taken: nothing was made, and the answer says so.
    if (!made && made.error().code == "taken")
        return os_failure(ERROR_ALREADY_EXISTS);
    return made;
}

namespace os {

std::string current_folder() {
    std::wstring dir(GetCurrentDirectoryW(0, nullptr), L'\0');
    dir.resize(GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data()));
    return win::narrow(dir);
}

std::optional<std::string> resolved(std::string const& path) {
    win::UniqueHandle item = open_for_attributes(win::wide(path));
    if (!item)
        return std::nullopt;
    std::wstring out(GetFinalPathNameByHandleW(item.get(), nullptr, 0, FILE_NAME_NORMALIZED), L'\0');
    DWORD n = GetFinalPathNameByHandleW(item.get(), out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
    if (n == 0 || n >= out.size())
        return std::nullopt;
    out.resize(n);
    return win::narrow(out);
}

Result<std::optional<Taken>> rename_without_replacing(std::string const& from, std::string const& to) {
    // Moving an item into its own folder would rename it onto itself.
    if (occupied(to))
        return Taken::Occupied;
    if (MoveFileExW(win::wide(from).c_str(), win::wide(to).c_str(), 0))
        return Taken::Placed;
    DWORD code = GetLastError();
    if (name_taken(code))
        return Taken::Occupied;
    if (code == ERROR_NOT_SAME_DEVICE)
        return std::nullopt;
    return os_failure(code);
}

Result<Taken> copy_tree(std::string const& source, std::string const& target) { return TreeCopy().run(source, target); }

TrashProbe const& trash_probe() {
    static TrashProbe const probe{
        .resolve_folder = [](std::string const& folder) -> std::optional<std::string> {
            auto full = full_path(win::wide(folder));
            if (!full || !file_manager::is_folder(*full))
                return std::nullopt;
            return win::narrow(*full);
        },
        .exists = occupied,
    };
    return probe;
}

Result<void> move_to_trash(std::span<std::string const> items) { return recycle(items); }

process::Command opener(std::string const& path) {
    // Absolute, so a path that starts with "/" never reads as one of explorer's switches.
    auto absolute = full_path(win::wide(path));
    process::Command command{.program = kOpener, .args = {absolute ? win::narrow(*absolute) : path}};
    command.out = process::Stream::Discard;
    command.hidden = true;
    return command;
}

}  // namespace os

}  // namespace zelvo::file_manager
