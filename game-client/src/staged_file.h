// A plain file handle with system error codes, for the staging and join steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <filesystem>
#include <span>
#include <system_error>

namespace zelvo::game {

class StagedFile {
public:
    enum class Mode {
        Read,
        Write,    // creates when missing, keeps the content
        Replace,  // creates or truncates to 0
    };

    StagedFile() = default;
    StagedFile(StagedFile&& other) noexcept : native_(std::exchange(other.native_, -1)) {}
    StagedFile& operator=(StagedFile&& other) noexcept;
    StagedFile(StagedFile const&) = delete;
    StagedFile& operator=(StagedFile const&) = delete;
    ~StagedFile();

    std::error_code open(std::filesystem::path const& path, Mode mode);
    std::error_code truncate(std::uint64_t length);
    std::error_code seek(std::uint64_t position);
    std::error_code write_all(std::span<char const> bytes);
    // n = 0 at the end of the file.
    std::error_code read(std::span<char> buffer, std::size_t& n);
    // Up to `length` bytes from `source`'s position to this file's, in the
    // kernel where it can; n = 0 at the end of `source`.
    std::error_code copy_from(StagedFile& source, std::size_t length, std::size_t& n);
    // Starts writing a written range to the disk, so a later sync waits less.
    void start_writeback(std::uint64_t offset, std::uint64_t length);
    std::error_code sync();
    // Reports a write failure that only shows at close.
    std::error_code close();

private:
    std::intptr_t native_ = -1;  // a descriptor, or a HANDLE on Windows; -1 when closed
};

}  // namespace zelvo::game
