#include "platform/upload_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::platform {
namespace {

FileIdentity identity_of(struct stat const& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_ctim.tv_sec), static_cast<std::int64_t>(st.st_ctim.tv_nsec)};
}

std::unexpected<AppendFailure> system_failure(int code) {
    return std::unexpected(AppendFailure{AppendProblem::System, code});
}

// Closes the descriptor on every way out.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenFile(OpenFile const&) = delete;
    OpenFile& operator=(OpenFile const&) = delete;

    int get() const { return fd_; }
    // Closes now, answering errno on a failure that may have lost data.
    int close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) != 0 && errno != EINTR ? errno : 0;
    }

private:
    int fd_;
};

}  // namespace

std::expected<FileIdentity, int> create_fresh_file(std::filesystem::path const& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(errno);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(errno);
    OpenFile file(fd);
    struct stat st{};
    if (::fstat(file.get(), &st) != 0)
        return std::unexpected(errno);
    if (int code = file.close())
        return std::unexpected(code);
    return identity_of(st);
}

std::expected<FileIdentity, AppendFailure> append_checked(std::filesystem::path const& path,
                                                          FileIdentity const& expected, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return system_failure(errno);
    OpenFile file(fd);
    struct stat st{};
    if (::fstat(file.get(), &st) != 0)
        return system_failure(errno);
    if (identity_of(st) != expected)
        return std::unexpected(AppendFailure{AppendProblem::Changed, 0});
    while (!bytes.empty()) {
        auto written = ::write(file.get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return system_failure(errno);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fstat(file.get(), &st) != 0)
        return system_failure(errno);
    if (int code = file.close())
        return system_failure(code);
    return identity_of(st);
}

}  // namespace zelvo::platform
