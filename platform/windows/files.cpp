// Names are opened with FILE_FLAG_OPEN_REPARSE_POINT, so a link (reparse
// point) is the entry itself, never what it names; one found is refused.
// Whose a file is stays with the access lists of the user's own profile,
// where these files live, as for the private folders.
#include <windows.h>

#include <cerrno>

#include "base/windows/unique_handle.h"
#include "platform/files.h"
#include "platform/windows/errno_of.h"

namespace zelvo::platform {
namespace fs = std::filesystem;
namespace {

constexpr std::int64_t kFiletimeUnixEpoch = 116444736000000000;  // 100 ns ticks from 1601 to 1970

std::optional<WIN32_FILE_ATTRIBUTE_DATA> attributes_of(fs::path const& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    return data;
}

bool is_link(DWORD attributes) { return attributes & FILE_ATTRIBUTE_REPARSE_POINT; }

win::UniqueHandle open_entry(fs::path const& path, DWORD access, DWORD disposition) {
    return win::UniqueHandle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                         disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

bool is_plain_file(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(file, &info) && !is_link(info.dwFileAttributes) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Answers 0 or an errno value.
int write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr))
            return errno_of(GetLastError());
        bytes.remove_prefix(written);
    }
    return 0;
}

}  // namespace

std::optional<FolderIdentity> folder_identity(fs::path const& dir) {
    // Backup semantics open a folder; without the reparse flag a link is followed, as stat does.
    win::UniqueHandle folder(CreateFileW(dir.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!folder || !GetFileInformationByHandle(folder.get(), &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    return FolderIdentity{info.dwVolumeSerialNumber,
                          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool is_own_folder(fs::path const& dir) {
    auto data = attributes_of(dir);
    return data && (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !is_link(data->dwFileAttributes);
}

std::optional<std::uint64_t> regular_file_size(fs::path const& path) {
    auto data = attributes_of(path);
    if (!data || (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || is_link(data->dwFileAttributes))
        return std::nullopt;
    return (static_cast<std::uint64_t>(data->nFileSizeHigh) << 32) | data->nFileSizeLow;
}

bool remove_file(fs::path const& path) { return DeleteFileW(path.c_str()); }

std::expected<void, int> create_new_file(fs::path const& path, std::string_view bytes) {
    auto file = open_entry(path, GENERIC_WRITE, CREATE_NEW);
    if (!file)
        return std::unexpected(errno_of(GetLastError()));
    int code = write_all(file.get(), bytes);
    if (!file.close() && code == 0)
        code = errno_of(GetLastError());
    if (code != 0) {
        // Half a file would read as someone else's.
        DeleteFileW(path.c_str());
        return std::unexpected(code);
    }
    return {};
}

std::expected<void, int> replace_file(fs::path const& path, std::string_view bytes) {
    // Opened first and emptied after the check: CREATE_ALWAYS would empty a reparse point's target.
    auto file = open_entry(path, GENERIC_WRITE, OPEN_ALWAYS);
    if (!file)
        return std::unexpected(errno_of(GetLastError()));
    if (!is_plain_file(file.get()))
        return std::unexpected(ELOOP);
    if (!SetEndOfFile(file.get()))
        return std::unexpected(errno_of(GetLastError()));
    if (int code = write_all(file.get(), bytes))
        return std::unexpected(code);
    if (!file.close())
        return std::unexpected(errno_of(GetLastError()));
    return {};
}

std::optional<std::string> read_own_file(fs::path const& path, std::size_t limit) {
    auto file = open_entry(path, GENERIC_READ, OPEN_EXISTING);
    if (!file || !is_plain_file(file.get()))
        return std::nullopt;
    std::string text;
    char buffer[256];
    DWORD n = 0;
    while (text.size() < limit && ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr) && n > 0)
        text.append(buffer, n);
    return text;
}

std::optional<std::chrono::system_clock::time_point> last_written(fs::path const& path) {
    auto data = attributes_of(path);
    if (!data)
        return std::nullopt;
    auto ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(data->ftLastWriteTime.dwHighDateTime) << 32) |
                                           data->ftLastWriteTime.dwLowDateTime);
    auto since_epoch = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>(ticks - kFiletimeUnixEpoch);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

bool touch(fs::path const& path) {
    win::UniqueHandle entry(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!entry)
        return false;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return SetFileTime(entry.get(), nullptr, nullptr, &now);
}

}  // namespace zelvo::platform
