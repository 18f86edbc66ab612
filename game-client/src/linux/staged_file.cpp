/*
 * Wraps one file descriptor, kept in native_ with -1 for none, and hands errors back as an
 * error_code that is empty on success. A writer opens the file, sets its length and position as
 * needed, fills it with write_all or copy_from, then syncs and closes it. Move assignment takes
 * over the other object's descriptor; it, open and the destructor first close whatever was held.
 */
#include "game-client/src/staged_file.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace zelvo::game {
namespace {

std::error_code last_error() { return std::error_code(errno, std::system_category()); }

int fd_of(std::intptr_t native) { return static_cast<int>(native); }

}  // namespace

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    // A self-move would otherwise close the descriptor and lose it.
    if (this != &other) {
        close();
        native_ = std::exchange(other.native_, -1);
    }
    return *this;
}

StagedFile::~StagedFile() { close(); }

// Write keeps existing bytes, so work can go on at an offset after seek; Replace empties the file
// first.
std::error_code StagedFile::open(std::filesystem::path const& path, Mode mode) {
    close();
    int flags = O_CLOEXEC;
    switch (mode) {
        case Mode::Read: flags |= O_RDONLY; break;
        case Mode::Write: flags |= O_WRONLY | O_CREAT; break;
        case Mode::Replace: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    }
    int const fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0)
        return last_error();
    native_ = fd;
    return {};
}

// The file position does not move with the length, so a writer that cuts the file must also seek.
std::error_code StagedFile::truncate(std::uint64_t length) {
    return ::ftruncate(fd_of(native_), static_cast<off_t>(length)) != 0 ? last_error() : std::error_code{};
}

std::error_code StagedFile::seek(std::uint64_t position) {
    return ::lseek(fd_of(native_), static_cast<off_t>(position), SEEK_SET) < 0 ? last_error() : std::error_code{};
}

std::error_code StagedFile::write_all(std::span<char const> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_of(native_), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return last_error();
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

std::error_code StagedFile::read(std::span<char> buffer, std::size_t& n) {
    for (;;) {
        ssize_t r = ::read(fd_of(native_), buffer.data(), buffer.size());
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return last_error();
        n = static_cast<std::size_t>(r);
        return {};
    }
}

// With null offsets both file positions advance, so the buffered path below carries on from the
// same place. n may be less than length: the buffer holds at most 1 MiB, so a 5 MiB request takes
// several calls there. For a nonzero length, n = 0 means the source is at its end.
std::error_code StagedFile::copy_from(StagedFile& source, std::size_t length, std::size_t& n) {
    for (;;) {
        ssize_t const r = ::copy_file_range(fd_of(source.native_), nullptr, fd_of(native_), nullptr, length, 0);
        if (r >= 0) {
            n = static_cast<std::size_t>(r);
            return {};
        }
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return last_error();
        break;
    }
    // A file system or kernel that cannot copy in place: through a buffer.
    std::vector<char> buffer(std::min<std::size_t>(length, 1024 * 1024));
    if (auto e = source.read(buffer, n))
        return e;
    return write_all(std::span<char const>(buffer.data(), n));
}

void StagedFile::start_writeback(std::uint64_t offset, std::uint64_t length) {
    // Advice only: a failure shows in the sync that follows.
    ::sync_file_range(fd_of(native_), static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

std::error_code StagedFile::sync() { return ::fsync(fd_of(native_)) != 0 ? last_error() : std::error_code{}; }

// native_ becomes -1 whether or not the call succeeds, so a second close does nothing and returns
// success.
std::error_code StagedFile::close() {
    if (native_ < 0)
        return {};
    // Some file systems report a failed write only here.
    return ::close(fd_of(std::exchange(native_, -1))) != 0 ? last_error() : std::error_code{};
}

}  // namespace zelvo::game
