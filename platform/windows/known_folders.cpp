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

}  // namespace zelvo::platform
