#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "base/utf8_path.h"
#include "platform/known_folders.h"

namespace zelvo::platform {
namespace {

bool separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

// std::filesystem's own test is not used: MinGW's library takes "\\server\share"
// for a relative path.
bool is_absolute_folder(std::string_view path) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (path.size() >= 3 && letter(path[0]) && path[1] == ':' && separator(path[2]))
        return true;
    // \\server\share, \\?\C:\..., \\?\UNC\server\share, \\.\device
    if (path.size() < 3 || !separator(path[0]) || !separator(path[1]) || separator(path[2]))
        return false;
    auto server_end = path.find_first_of("\\/", 2);
    if (server_end == std::string_view::npos)
        return false;
    std::string_view server = path.substr(2, server_end - 2);
    if (server == "?" || server == ".")
        return server_end + 1 < path.size();
    std::string_view share = path.substr(server_end + 1);
    return !share.empty() && !separator(share.front());
}

std::optional<std::filesystem::path> local_app_data(EnvLookup const& env) {
    if (auto local = env("LOCALAPPDATA"); local && is_absolute_folder(*local))
        return utf8_path(*local);
    wchar_t* known = nullptr;
    std::optional<std::filesystem::path> folder;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &known) == S_OK && known && *known)
        folder = std::filesystem::path(known);
    CoTaskMemFree(known);
    return folder;
}

std::filesystem::path temp_folder() {
    // Windows 11 and recent Windows 10 only; looked up so older systems start.
    using TempPath = DWORD(WINAPI*)(DWORD, LPWSTR);
    auto temp_path2 = reinterpret_cast<TempPath>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
    TempPath const query = temp_path2 ? temp_path2 : &GetTempPathW;
    std::wstring buffer(MAX_PATH + 1, L'\0');
    DWORD n = query(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n > buffer.size()) {
        buffer.resize(n);
        n = query(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    buffer.resize(n < buffer.size() ? n : 0);
    return std::filesystem::path(buffer);
}

}  // namespace zelvo::platform
