#include "src/dorvan/download.h"

#include <cerrno>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/os_error.h"
#include "base/upload.h"

namespace zelvo::dorvan {
namespace fs = std::filesystem;
namespace {

std::unexpected<Error> os_failure(int code) { return fail("io", os_error_text(code)); }

Result<Slot::Guard> lock(Slot& slot) {
    auto guard = slot.lock();
    if (!guard)
        return fail("poisoned", "state poisoned");
    return guard;
}

// A fresh empty file in place of any old one of that name. Unlinking first
// and creating exclusively never writes through a link planted at the name.
Result<void> create_empty(fs::path const& path) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        return os_failure(errno);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return os_failure(errno);
    close(fd);
    return {};
}

Result<void> append_bytes(fs::path const& path, std::string_view bytes) {
    // Never created here: a file deleted behind our back is an error.
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return os_failure(errno);
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int code = errno;
            close(fd);
            return os_failure(code);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (close(fd) != 0 && errno != EINTR)
        return os_failure(errno);
    return {};
}

}  // namespace

Result<fs::path> begin_download(Slot& slot, std::function<Result<fs::path>()> const& folder,
                                std::string_view filename, std::optional<std::uint64_t> total) {
    auto name = upload::check_installer_name(filename);
    if (!name)
        return fail(std::move(name.error()));
    ZELVO_TRY(dir, folder());
    fs::path path = dir / *name;
    ZELVO_TRY(guard, lock(slot));
    if (guard->installing.contains(path))
        return fail("busy", "busy");
    ZELVO_CHECK(create_empty(path));
    guard->opened.forget(path);
    guard->path = path;
    guard->total = total.value_or(0);
    guard->received = 0;
    return path;
}

Result<std::uint64_t> append_chunk(Slot& slot, std::string_view data) {
    // Decoded before the lock: only the append happens under it.
    auto bytes = upload::decode_base64_lenient(data);
    if (!bytes)
        return fail("bad-base64", "bad base64");
    ZELVO_TRY(guard, lock(slot));
    if (!guard->path)
        return fail("no-download", "no download in progress");
    ZELVO_CHECK(append_bytes(*guard->path, *bytes));
    guard->received += bytes->size();
    return guard->received;
}

Result<void> cancel_download(Slot& slot) {
    ZELVO_TRY(guard, lock(slot));
    if (auto path = std::exchange(guard->path, std::nullopt))
        unlink(path->c_str());
    guard->total = 0;
    guard->received = 0;
    return {};
}

TakenDownload::TakenDownload(std::shared_ptr<Slot> slot, fs::path path, std::uint64_t total, std::uint64_t received)
    : slot_(std::move(slot)), path_(std::move(path)), total_(total), received_(received) {}

TakenDownload::TakenDownload(TakenDownload&& other) noexcept
    : slot_(std::move(other.slot_)),
      path_(std::move(other.path_)),
      total_(other.total_),
      received_(other.received_) {}

TakenDownload::~TakenDownload() {
    if (!slot_)
        return;
    // A poisoned slot answers every begin "state poisoned" anyway.
    if (auto guard = slot_->lock())
        (*guard)->installing.erase(path_);
}

void TakenDownload::remove_file() const { unlink(path_.c_str()); }

void TakenDownload::keep_file_for_opener() const {
    // A poisoned slot keeps nothing: the file then stays, as after a crash.
    if (auto guard = slot_->lock())
        (*guard)->opened.keep(path_);
}

OpenedFiles::~OpenedFiles() {
    for (auto const& path : paths_)
        unlink(path.c_str());
}

Result<TakenDownload> take_download(std::shared_ptr<Slot> slot) {
    ZELVO_TRY(guard, lock(*slot));
    auto path = std::exchange(guard->path, std::nullopt);
    if (!path)
        return fail("no-download", "no download in progress");
    guard->installing.insert(*path);
    auto total = guard->total;
    auto received = guard->received;
    return TakenDownload(std::move(slot), std::move(*path), total, received);
}

bool download_complete(std::optional<std::uint64_t> size, std::uint64_t total, std::uint64_t received) {
    return size && *size != 0 && *size == received && (total == 0 || total == received);
}

std::optional<std::uint64_t> regular_file_size(fs::path const& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace zelvo::dorvan
