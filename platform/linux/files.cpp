#include "platform/files.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/linux/unique_fd.h"

namespace zelvo::platform {
namespace fs = std::filesystem;
namespace {

// A final "/" would make lstat follow a link.
fs::path without_trailing_separator(fs::path const& path) {
    return path.filename().empty() && path.has_parent_path() ? path.parent_path() : path;
}

// Answers 0 or the errno value.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

std::expected<void, int> write_through(UniqueFd file, std::string_view bytes) {
    if (!file)
        return std::unexpected(errno);
    if (int code = write_all(file.get(), bytes))
        return std::unexpected(code);
    if (int code = file.close())
        return std::unexpected(code);
    return {};
}

}  // namespace

std::optional<FolderIdentity> folder_identity(fs::path const& dir) {
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return FolderIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool is_own_folder(fs::path const& dir) {
    struct stat st{};
    if (::lstat(without_trailing_separator(dir).c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

std::optional<std::uint64_t> regular_file_size(fs::path const& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

bool remove_file(fs::path const& path) { return ::unlink(path.c_str()) == 0; }

std::expected<void, int> create_new_file(fs::path const& path, std::string_view bytes) {
    return write_through(UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)),
                         bytes);
}

std::expected<void, int> replace_file(fs::path const& path, std::string_view bytes) {
    return write_through(UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600)),
                         bytes);
}

std::optional<std::string> read_own_file(fs::path const& path, std::size_t limit) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file)
        return std::nullopt;
    struct stat st{};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return std::nullopt;
    std::string text;
    char buffer[256];
    while (text.size() < limit) {
        auto n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

std::optional<std::chrono::system_clock::time_point> last_written(fs::path const& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    auto since_epoch = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

bool touch(fs::path const& path) { return ::utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) == 0; }

}  // namespace zelvo::platform
