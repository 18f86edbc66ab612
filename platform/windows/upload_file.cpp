// Identity here is the volume serial and the file index: the last write time
// is settled only when a handle closes, so it cannot be compared between
// chunks. A reparse point at the name is refused rather than followed.
#include <windows.h>

#include <cerrno>

#include "platform/upload_file.h"

namespace zelvo::platform {
namespace {

int errno_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

class OpenFile {
public:
    explicit OpenFile(HANDLE handle) : handle_(handle) {}
    ~OpenFile() {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    OpenFile(OpenFile const&) = delete;
    OpenFile& operator=(OpenFile const&) = delete;

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

std::expected<FileIdentity, int> identity_of(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info))
        return std::unexpected(errno_of(GetLastError()));
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return std::unexpected(ELOOP);
    auto index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return FileIdentity{info.dwVolumeSerialNumber, index, 0, 0};
}

}  // namespace

std::expected<FileIdentity, int> create_fresh_file(std::filesystem::path const& path) {
    if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        return std::unexpected(errno_of(GetLastError()));
    OpenFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file)
        return std::unexpected(errno_of(GetLastError()));
    return identity_of(file.get());
}

std::expected<FileIdentity, AppendFailure> append_checked(std::filesystem::path const& path,
                                                          FileIdentity const& expected, std::string_view bytes) {
    OpenFile file(CreateFileW(path.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file)
        return std::unexpected(AppendFailure{AppendProblem::System, errno_of(GetLastError())});
    auto before = identity_of(file.get());
    if (!before)
        return std::unexpected(AppendFailure{AppendProblem::System, before.error()});
    if (*before != expected)
        return std::unexpected(AppendFailure{AppendProblem::Changed, 0});
    while (!bytes.empty()) {
        DWORD chunk = bytes.size() > 0x4000'0000 ? 0x4000'0000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr))
            return std::unexpected(AppendFailure{AppendProblem::System, errno_of(GetLastError())});
        bytes.remove_prefix(written);
    }
    auto after = identity_of(file.get());
    if (!after)
        return std::unexpected(AppendFailure{AppendProblem::System, after.error()});
    return *after;
}

}  // namespace zelvo::platform
