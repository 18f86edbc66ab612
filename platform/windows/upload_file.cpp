// Identity here is the volume serial and the file index: the last write time
// is settled only when a handle closes, so it cannot be compared between
// chunks. A reparse point at the name is refused rather than followed.
#include <windows.h>

#include <cerrno>

#include "base/windows/unique_handle.h"
#include "platform/upload_file.h"
#include "platform/windows/errno_of.h"

namespace zelvo::platform {
namespace {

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
    win::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file)
        return std::unexpected(errno_of(GetLastError()));
    return identity_of(file.get());
}

std::expected<FileIdentity, AppendFailure> append_checked(std::filesystem::path const& path,
                                                          FileIdentity const& expected, std::string_view bytes) {
    win::UniqueHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING,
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

struct ReceivedFile::Native {
    win::UniqueHandle handle;
};

ReceivedFile::ReceivedFile(std::unique_ptr<Native> native) : native_(std::move(native)) {}
ReceivedFile::ReceivedFile(ReceivedFile&& other) noexcept = default;
ReceivedFile& ReceivedFile::operator=(ReceivedFile&& other) noexcept = default;
ReceivedFile::~ReceivedFile() = default;

std::expected<ReceivedFile, int> ReceivedFile::open(std::filesystem::path const& path) {
    win::UniqueHandle handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle)
        return std::unexpected(errno_of(GetLastError()));
    return ReceivedFile(std::make_unique<Native>(std::move(handle)));
}

std::expected<ReceivedFile::State, int> ReceivedFile::state() const {
    auto identity = identity_of(native_->handle.get());
    if (!identity)
        return std::unexpected(identity.error());
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(native_->handle.get(), &size))
        return std::unexpected(errno_of(GetLastError()));
    return State{*identity, static_cast<std::uint64_t>(size.QuadPart)};
}

// Whether a file may run is the access list's and the name's business here.
std::expected<FileIdentity, int> ReceivedFile::make_executable() {
    return identity_of(native_->handle.get());
}

}  // namespace zelvo::platform
