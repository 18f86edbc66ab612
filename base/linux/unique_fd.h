// The one owner of a file descriptor: closed on every way out. Linux-only.
#pragma once

#include <cerrno>
#include <utility>

#include <unistd.h>

namespace zelvo {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(UniqueFd const&) = delete;
    UniqueFd& operator=(UniqueFd const&) = delete;
    ~UniqueFd() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

    // Hands the descriptor over; this owner then holds none.
    int release() noexcept { return std::exchange(fd_, -1); }

    void reset(int fd = -1) noexcept {
        if (int old = std::exchange(fd_, fd); old >= 0)
            ::close(old);
    }

    // Closes now: some file systems report a failed write only here. Answers
    // 0 or the errno value. EINTR counts as closed, since Linux has let the
    // descriptor go by then and a second close could hit someone else's.
    int close() noexcept {
        int fd = release();
        if (fd < 0)
            return 0;
        return ::close(fd) != 0 && errno != EINTR ? errno : 0;
    }

private:
    int fd_ = -1;
};

}  // namespace zelvo
