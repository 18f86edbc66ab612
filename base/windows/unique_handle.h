// The one owner of a Windows handle: closed on every way out. Windows-only.
#pragma once

#include <windows.h>

#include <utility>

namespace zelvo::win {

class UniqueHandle {
public:
    UniqueHandle() = default;
    // INVALID_HANDLE_VALUE (what CreateFileW fails with) is held as none.
    explicit UniqueHandle(HANDLE handle) noexcept : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueHandle(UniqueHandle const&) = delete;
    UniqueHandle& operator=(UniqueHandle const&) = delete;
    ~UniqueHandle() { reset(); }

    HANDLE get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }

    HANDLE release() noexcept { return std::exchange(handle_, nullptr); }

    void reset(HANDLE handle = nullptr) noexcept {
        if (HANDLE old = std::exchange(handle_, handle == INVALID_HANDLE_VALUE ? nullptr : handle))
            CloseHandle(old);
    }

    // Closes now, for callers that must know: some writes fail only here.
    bool close() noexcept {
        HANDLE handle = release();
        return !handle || CloseHandle(handle);
    }

private:
    HANDLE handle_ = nullptr;
};

}  // namespace zelvo::win
