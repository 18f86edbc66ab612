/*
 * Picks the per-user data folder from environment lookups, recognises absolute paths and full-disk
 * errors, and writes a file through to storage. write_durably goes through open, write, fsync and
 * close in that order and stops at the first failure, returning an errno-based code that
 * is_storage_full can classify.
 */
#include "game-client/src/platform.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "base/linux/unique_fd.h"

namespace zelvo::game::platform {

// The Linux counterpart of LOCALAPPDATA: $XDG_DATA_HOME, else ~/.local/share.
std::optional<std::filesystem::path> per_user_data_folder(EnvLookup const& env) {
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/')
        return std::filesystem::path(*xdg);
    if (auto home = env("HOME"); home && !home->empty())
        return std::filesystem::path(*home) / ".local" / "share";
    return std::nullopt;
}

bool is_absolute_folder(std::string const& path) { return !path.empty() && path.front() == '/'; }

bool is_storage_full(std::error_code error) {
    return error == std::errc::no_space_on_device ||
           (error.category() == std::system_category() && error.value() == ENOSPC);
}

namespace {

std::error_code last_error() { return std::error_code(errno, std::system_category()); }

}  // namespace

std::error_code write_durably(std::filesystem::path const& path, std::string_view bytes) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0)
        return last_error();
    while (!bytes.empty()) {
        ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return last_error();
        }
        // A write may take only part of the bytes: with 10 left and n = 4, the next round sends
        // the last 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(fd.get()) != 0)
        return last_error();
    // Closed by hand so that a late error still reaches the caller.
    if (int code = fd.close())
        return std::error_code(code, std::system_category());
    return {};
}

}  // namespace zelvo::game::platform
