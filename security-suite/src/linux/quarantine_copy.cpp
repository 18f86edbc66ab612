#include "security-suite/src/quarantine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "base/linux/unique_fd.h"

namespace zelvo::security_suite {
namespace fs = std::filesystem;
namespace {

// A new file in `dir` under a name nobody holds; O_EXCL and O_NOFOLLOW, so a
// file or link planted under that name is never written through.
std::pair<UniqueFd, std::string> create_fresh(int dir, std::string_view prefix, std::string_view suffix, mode_t mode) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = fresh_copy_name(prefix, suffix);
        UniqueFd fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd)
            return {std::move(fd), name};
        if (errno != EEXIST)
            break;
    }
    return {UniqueFd(), std::string()};
}

bool write_all(int fd, char const* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Streams `from` to its end into `to`; the number of bytes, or none on a fault.
std::optional<std::uint64_t> copy_stream(int from, int to) {
    std::vector<char> buffer(1 << 20);
    std::uint64_t total = 0;
    for (;;) {
        ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return total;
        if (!write_all(to, buffer.data(), static_cast<std::size_t>(n)))
            return std::nullopt;
        total += static_cast<std::uint64_t>(n);
    }
}

// The quarantine folder, made when missing; only a real folder of our own
// user is taken, and it is closed to everyone else.
UniqueFd open_folder(fs::path const& folder) {
    std::error_code ec;
    if (folder.has_parent_path())
        fs::create_directories(folder.parent_path(), ec);
    ::mkdir(folder.c_str(), 0700);
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!dir || ::fstat(dir.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return UniqueFd();
    if ((st.st_mode & 077) != 0 && ::fchmod(dir.get(), 0700) != 0)
        return UniqueFd();
    return dir;
}

Error cannot_read() { return Error{"refused", "cannot read file"}; }
Error cannot_restore() { return Error{"refused", "cannot restore"}; }

}  // namespace

Result<QuarantineEntry> store_copy(std::string const& source, fs::path const& folder) {
    UniqueFd from(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    // Only a regular file: a FIFO or a device could block or never end.
    if (!from || ::fstat(from.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(cannot_read());
    UniqueFd dir = open_folder(folder);
    if (!dir)
        return fail(cannot_read());
    auto [to, name] = create_fresh(dir.get(), "q-", ".bin", 0600);
    if (!to)
        return fail(cannot_read());
    auto size = copy_stream(from.get(), to.get());
    bool ok = size && ::fsync(to.get()) == 0;
    ok = to.close() == 0 && ok;
    if (!ok) {
        ::unlinkat(dir.get(), name.c_str(), 0);
        return fail(cannot_read());
    }
    return QuarantineEntry{source, name, *size};
}

Result<void> restore_copy(QuarantineEntry const& entry, fs::path const& folder) {
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir)
        return fail(cannot_restore());
    UniqueFd from(::openat(dir.get(), entry.stored.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!from)
        return fail(cannot_restore());
    fs::path const target(entry.original);
    fs::path const name = target.filename();
    if (name.empty() || name == "." || name == "..")
        return fail(cannot_restore());
    fs::path const parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    UniqueFd into(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!into)
        return fail(cannot_restore());
    auto [to, temp] = create_fresh(into.get(), ".zelvo-restore-", ".tmp", 0666);
    if (!to)
        return fail(cannot_restore());
    // A file already there keeps its permissions.
    struct stat st {};
    if (::fstatat(into.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        ::fchmod(to.get(), st.st_mode & 07777);
    auto size = copy_stream(from.get(), to.get());
    bool ok = size && *size == entry.size && ::fsync(to.get()) == 0;
    ok = to.close() == 0 && ok;
    // rename() replaces a link at the target; it never writes through it.
    if (!ok || ::renameat(into.get(), temp.c_str(), into.get(), name.c_str()) != 0) {
        ::unlinkat(into.get(), temp.c_str(), 0);
        return fail(cannot_restore());
    }
    return {};
}

}  // namespace zelvo::security_suite
