#include "security-suite/src/signature.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/linux/unique_fd.h"

namespace zelvo::security_suite {

std::optional<std::string> detect_test_signature(std::filesystem::path const& path, std::stop_token stop) {
    struct stat st {};
    // Looked at before the open: opening a device may have effects of its own.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // Checked again on what was opened, since the path may have changed since.
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    auto read = [&fd](std::span<char> into) -> std::optional<std::size_t> {
        for (;;) {
            ssize_t n = ::read(fd.get(), into.data(), into.size());
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR)
                return std::nullopt;
        }
    };
    if (stream_holds_signature(read, kScanChunk, stop))
        return std::string(kThreatName);
    return std::nullopt;
}

}  // namespace zelvo::security_suite
