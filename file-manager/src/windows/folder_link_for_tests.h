// Folder links for the Windows tests: a symbolic link where the system makes
// one, else a junction. Wine 8 makes neither (CreateSymbolicLinkW answers
// success and makes nothing; FSCTL_SET_REPARSE_POINT is refused), but lists a
// Unix symbolic link as a reparse point whose tag it cannot tell, so under
// wine the link is a Unix one, made by the system's ln.
#pragma once

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/windows/unique_handle.h"

namespace zelvo::file_manager::test_links {

enum class LinkKind { Symbolic, Junction, Unix };

inline bool is_reparse_point(std::filesystem::path const& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

inline bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The mount-point reparse data: tag, sizes, then the target as the system
// names it (\??\C:\...) and as it is shown, each ending in a NUL.
inline bool make_junction(std::filesystem::path const& link, std::filesystem::path const& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr))
        return false;
    win::UniqueHandle folder(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    std::wstring const shown = std::filesystem::absolute(target).wstring();
    std::wstring const named = L"\\??\\" + shown;
    auto const named_bytes = static_cast<WORD>(named.size() * sizeof(wchar_t));
    auto const shown_bytes = static_cast<WORD>(shown.size() * sizeof(wchar_t));
    WORD const path_bytes = named_bytes + shown_bytes + 2 * sizeof(wchar_t);
    WORD const fields[] = {0, named_bytes, static_cast<WORD>(named_bytes + sizeof(wchar_t)), shown_bytes};
    std::vector<unsigned char> data(8 + sizeof fields + path_bytes, 0);
    DWORD const tag = IO_REPARSE_TAG_MOUNT_POINT;
    WORD const length = static_cast<WORD>(sizeof fields + path_bytes);
    std::memcpy(data.data(), &tag, 4);
    std::memcpy(data.data() + 4, &length, 2);
    std::memcpy(data.data() + 8, fields, sizeof fields);
    std::memcpy(data.data() + 8 + sizeof fields, named.data(), named_bytes);
    std::memcpy(data.data() + 8 + sizeof fields + named_bytes + sizeof(wchar_t), shown.data(), shown_bytes);
    DWORD returned = 0;
    bool made = folder && DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, data.data(),
                                          static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr);
    folder.reset();
    if (!made)
        RemoveDirectoryW(link.c_str());
    return made;
}

inline std::optional<std::string> unix_path(std::filesystem::path const& path) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    auto to_unix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* name = to_unix ? to_unix(std::filesystem::absolute(path).c_str()) : nullptr;
    if (!name)
        return std::nullopt;
    std::string out(name);
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

// Wine starts a Unix program as it starts a Windows one, but its handle
// cannot be waited for: what the program does is looked for instead.
inline bool run_unix_until(std::wstring command, std::function<bool()> const& done) {
    std::wstring line = L"sh -c \"" + command + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
        return false;
    win::UniqueHandle process(started.hProcess), thread(started.hThread);
    for (int i = 0; i < 400; ++i) {
        if (done())
            return true;
        Sleep(25);
    }
    return false;
}

inline std::wstring shell_quoted(std::string const& unix_path) {
    return L"'" + std::filesystem::path(unix_path).wstring() + L"'";
}

// The folder links of one test, removed before the folders that hold them:
// wine lists no Unix link whose target has gone, and cannot remove one, so
// a folder holding one could never be emptied.
class FolderLinks {
public:
    FolderLinks() = default;
    FolderLinks(FolderLinks const&) = delete;
    FolderLinks& operator=(FolderLinks const&) = delete;
    ~FolderLinks() {
        for (auto const& [link, kind] : made_) {
            if (kind != LinkKind::Unix) {
                RemoveDirectoryW(link.c_str());
                continue;
            }
            auto path = unix_path(link);
            std::filesystem::path marker = link;
            marker += L".removed";
            auto marker_path = unix_path(marker);
            if (path && marker_path)
                run_unix_until(L"rm -f " + shell_quoted(*path) + L" && : > " + shell_quoted(*marker_path),
                               [&] { return GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES; });
            DeleteFileW(marker.c_str());
        }
    }

    // The kind of link made, none when no kind can be made here.
    std::optional<LinkKind> make(std::filesystem::path const& link, std::filesystem::path const& target) {
        std::optional<LinkKind> kind;
        if (CreateSymbolicLinkW(link.c_str(), target.c_str(),
                                SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
            is_reparse_point(link))
            kind = LinkKind::Symbolic;
        else if (make_junction(link, target))
            kind = LinkKind::Junction;
        else if (under_wine() && make_unix_link(link, target))
            kind = LinkKind::Unix;
        if (kind)
            made_.emplace_back(link, *kind);
        return kind;
    }

private:
    static bool make_unix_link(std::filesystem::path const& link, std::filesystem::path const& target) {
        auto from = unix_path(target);
        auto to = unix_path(link);
        return from && to &&
               run_unix_until(L"ln -s " + shell_quoted(*from) + L" " + shell_quoted(*to), [&] { return is_reparse_point(link); });
    }

    std::vector<std::pair<std::filesystem::path, LinkKind>> made_;
};

}  // namespace zelvo::file_manager::test_links
