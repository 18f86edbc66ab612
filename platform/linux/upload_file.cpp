#include "platform/upload_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/linux/unique_fd.h"

namespace zelvo::platform {
namespace {

FileIdentity identity_of(struct stat const& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_ctim.tv_sec), static_cast<std::int64_t>(st.st_ctim.tv_nsec)};
}

std::unexpected<AppendFailure> system_failure(int code) {
    return std::unexpected(AppendFailure{AppendProblem::System, code});
}

}  // namespace

std::expected<FileIdentity, int> create_fresh_file(std::filesystem::path const& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(errno);
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file)
        return std::unexpected(errno);
    struct stat st{};
    if (::fstat(file.get(), &st) != 0)
        return std::unexpected(errno);
    if (int code = file.close())
        return std::unexpected(code);
    return identity_of(st);
}

std::expected<FileIdentity, AppendFailure> append_checked(std::filesystem::path const& path,
                                                          FileIdentity const& expected, std::string_view bytes) {
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (!file)
        return system_failure(errno);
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

struct ReceivedFile::Native {
    UniqueFd fd;
};

ReceivedFile::ReceivedFile(std::unique_ptr<Native> native) : native_(std::move(native)) {}
ReceivedFile::ReceivedFile(ReceivedFile&& other) noexcept = default;
ReceivedFile& ReceivedFile::operator=(ReceivedFile&& other) noexcept = default;
ReceivedFile::~ReceivedFile() = default;

std::expected<ReceivedFile, int> ReceivedFile::open(std::filesystem::path const& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return std::unexpected(errno);
    return ReceivedFile(std::make_unique<Native>(std::move(fd)));
}

std::expected<ReceivedFile::State, int> ReceivedFile::state() const {
    struct stat st{};
    if (::fstat(native_->fd.get(), &st) != 0)
        return std::unexpected(errno);
    if (!S_ISREG(st.st_mode))
        return std::unexpected(EINVAL);
    return State{identity_of(st), static_cast<std::uint64_t>(st.st_size)};
}

std::expected<FileIdentity, int> ReceivedFile::make_executable() {
    struct stat st{};
    if (::fchmod(native_->fd.get(), 0700) != 0 || ::fstat(native_->fd.get(), &st) != 0)
        return std::unexpected(errno);
    return identity_of(st);
}

}  // namespace zelvo::platform
