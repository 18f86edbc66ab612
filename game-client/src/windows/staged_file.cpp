/*
 * Implements StagedFile over a Win32 handle kept as an integer, with -1 for closed. Reads, writes
 * and copies all go through the handle's single file position, which seek and truncate move.
 * Failures come back as system error codes, read from GetLastError right after the call that
 * failed.
 */
#include "game-client/src/staged_file.h"

#include <algorithm>
#include <vector>

#include <windows.h>

namespace zelvo::game {
namespace {

std::error_code last_error() { return std::error_code(static_cast<int>(GetLastError()), std::system_category()); }

HANDLE handle_of(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

}  // namespace

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is closed first, or its handle would leak; an error from that close
        // is dropped, as it is in the destructor. Callers that need it call close() themselves.
        close();
        native_ = std::exchange(other.native_, -1);
    }
    return *this;
}

StagedFile::~StagedFile() { close(); }

std::error_code StagedFile::open(std::filesystem::path const& path, Mode mode) {
    close();
    // Write and Replace do not grant reading, so only a file opened with Read can be the source of
    // copy_from.
    DWORD access = mode == Mode::Read ? GENERIC_READ : GENERIC_WRITE;
    DWORD disposition = mode == Mode::Read ? OPEN_EXISTING : mode == Mode::Write ? OPEN_ALWAYS : CREATE_ALWAYS;
    // Sharing delete lets a verified part be renamed while a reader is open.
    HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return last_error();
    native_ = reinterpret_cast<std::intptr_t>(h);
    return {};
}

std::error_code StagedFile::truncate(std::uint64_t length) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(length);
    // SetEndOfFile cuts or extends the file at the current position, so the pointer is moved there
    // first. It stays at `length` afterwards.
    if (!SetFilePointerEx(handle_of(native_), at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_of(native_)))
        return last_error();
    return {};
}

std::error_code StagedFile::seek(std::uint64_t position) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(position);
    return SetFilePointerEx(handle_of(native_), at, nullptr, FILE_BEGIN) ? std::error_code{} : last_error();
}

std::error_code StagedFile::write_all(std::span<char const> bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count, and 4 GiB cast directly would become 0. With 1 GiB
        // pieces, 5 GiB goes out in five writes.
        DWORD const chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle_of(native_), bytes.data(), chunk, &written, nullptr))
            return last_error();
        // Advances by what was written, which may be less than was asked for.
        bytes = bytes.subspan(written);
    }
    return {};
}

std::error_code StagedFile::read(std::span<char> buffer, std::size_t& n) {
    DWORD got = 0;
    DWORD const want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    if (!ReadFile(handle_of(native_), buffer.data(), want, &got, nullptr))
        return last_error();
    // At the end of the file ReadFile succeeds with 0 bytes, so n = 0 is no error. On failure n
    // keeps its old value.
    n = got;
    return {};
}

std::error_code StagedFile::copy_from(StagedFile& source, std::size_t length, std::size_t& n) {
    // One call moves at most 1 MiB, so callers repeat it until n is 0; a `length` of 0 also gives
    // 0.
    std::vector<char> buffer(std::min<std::size_t>(length, 1024 * 1024));
    if (auto e = source.read(buffer, n))
        return e;
    // If this write fails, n already holds the count read and the source has moved past those
    // bytes.
    return write_all(std::span<char const>(buffer.data(), n));
}

// The system writes back on its own; the sync waits for the rest.
void StagedFile::start_writeback(std::uint64_t, std::uint64_t) {}

std::error_code StagedFile::sync() {
    return FlushFileBuffers(handle_of(native_)) ? std::error_code{} : last_error();
}

std::error_code StagedFile::close() {
    if (native_ == -1)
        return {};
    // The member is set to -1 before the outcome is known, so a failed close is not tried again by
    // the destructor on a handle value that may since belong to something else.
    BOOL ok = CloseHandle(handle_of(std::exchange(native_, -1)));
    return ok ? std::error_code{} : last_error();
}

}  // namespace zelvo::game
