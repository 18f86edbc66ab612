#include "game-client/src/platform.h"

#include <windows.h>

#include <filesystem>

#include "base/utf8_path.h"
#include "platform/known_folders.h"

namespace zelvo::game::platform {

// LOCALAPPDATA as it is, even when not absolute; without it there is no game
// folder (the known folder is not asked, so the install and the launch never
// disagree about where the game is).
std::optional<std::filesystem::path> per_user_data_folder(EnvLookup const& env) {
    if (auto local = env("LOCALAPPDATA"); local && !local->empty())
        return zelvo::utf8_path(*local);
    return std::nullopt;
}

bool is_absolute_folder(std::string const& path) { return zelvo::platform::is_absolute_folder(path); }

// System codes are Windows errors: ERROR_HANDLE_DISK_FULL (39) and
// ERROR_DISK_FULL (112). System error 28 is ERROR_OUT_OF_PAPER, though the C
// runtime's ENOSPC has the same number, so only a generic code may be ENOSPC.
bool is_storage_full(std::error_code error) {
    if (error.category() == std::system_category())
        return error.value() == ERROR_HANDLE_DISK_FULL || error.value() == ERROR_DISK_FULL;
    return error == std::errc::no_space_on_device;
}

std::error_code write_durably(std::filesystem::path const& path, std::string_view bytes) {
    auto last_error = [] { return std::error_code(static_cast<int>(GetLastError()), std::system_category()); };
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return last_error();
    std::error_code result;
    while (!bytes.empty() && !result) {
        DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), chunk, &written, nullptr))
            result = last_error();
        else
            bytes.remove_prefix(written);
    }
    if (!result && !FlushFileBuffers(h))
        result = last_error();
    if (!CloseHandle(h) && !result)
        result = last_error();
    return result;
}

}  // namespace zelvo::game::platform
