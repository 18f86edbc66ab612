#include "src/security_suite/quarantine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <utility>
#include <random>
#include <system_error>
#include <vector>

#include "base/linux/unique_fd.h"
#include "config/build_settings.h"

namespace zelvo::security_suite {
namespace fs = std::filesystem;
namespace {

std::string fresh_name(std::string_view prefix, std::string_view suffix) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name(prefix);
    auto bits = random();
    for (int i = 0; i < 16; ++i, bits >>= 4)
        name += kHex[bits & 15];
    name += suffix;
    return name;
}

// A new file in `dir` under a name nobody holds; O_EXCL and O_NOFOLLOW, so a
// file or link planted under that name is never written through.
std::pair<UniqueFd, std::string> create_fresh(int dir, std::string_view prefix, std::string_view suffix, mode_t mode) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = fresh_name(prefix, suffix);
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

Result<fs::path> quarantine_folder() {
    fs::path base;
    char const* data = std::getenv("XDG_DATA_HOME");
    char const* home = std::getenv("HOME");
    if (data && fs::path(data).is_absolute())
        base = data;
    else if (home && *home)
        base = fs::path(home) / ".local" / "share";
    else
        return fail("refused", "cannot read file");
    return base / build::app_identifier / "security-quarantine";
}

std::string entry_name(std::string_view source) {
    // Components as a path reads them: empty ones and "." drop out, and a
    // path that ends in ".." names no file.
    std::string_view last;
    bool any = false;
    std::size_t start = 0;
    while (start <= source.size()) {
        auto end = source.find('/', start);
        if (end == std::string_view::npos)
            end = source.size();
        auto part = source.substr(start, end - start);
        if (!part.empty() && part != ".") {
            last = part;
            any = true;
        }
        start = end + 1;
    }
    if (!any || last == "..")
        return "file";
    return std::string(last);
}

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
