#include "src/dorvan/download.h"

#include <string>
#include <utility>

#include "base/os_error.h"
#include "base/upload.h"
#include "platform/files.h"
#include "platform/upload_file.h"

namespace zelvo::dorvan {
namespace fs = std::filesystem;
namespace {

std::unexpected<Error> os_failure(int code) { return fail("io", os_error_text(code)); }

}  // namespace

Result<fs::path> begin_download(Slot& slot, std::function<Result<fs::path>()> const& folder,
                                std::string_view filename, std::optional<std::uint64_t> total) {
    auto name = upload::check_installer_name(filename);
    if (!name)
        return fail(std::move(name.error()));
    ZELVO_TRY(dir, folder());
    fs::path path = dir / *name;
    ZELVO_TRY(guard, lock_state(slot));
    if (guard->installing.contains(path))
        return fail("busy", "busy");
    auto identity = platform::create_fresh_file(path);
    if (!identity)
        return os_failure(identity.error());
    guard->opened.forget(path);
    guard->path = path;
    guard->identity = *identity;
    guard->total = total.value_or(0);
    guard->received = 0;
    return path;
}

Result<std::uint64_t> append_chunk(Slot& slot, std::string_view data) {
    // Decoded before the lock: only the append happens under it.
    auto bytes = upload::decode_base64_lenient(data);
    if (!bytes)
        return fail("bad-base64", "bad base64");
    ZELVO_TRY(guard, lock_state(slot));
    if (!guard->path)
        return fail("no-download", "no download in progress");
    auto identity = platform::append_checked(*guard->path, guard->identity, *bytes);
    if (!identity && identity.error().problem == platform::AppendProblem::Changed)
        return fail("changed", "download file was changed");
    if (!identity)
        return os_failure(identity.error().os_error);
    guard->identity = *identity;
    guard->received += bytes->size();
    return guard->received;
}

Result<void> cancel_download(Slot& slot) {
    ZELVO_TRY(guard, lock_state(slot));
    if (auto path = std::exchange(guard->path, std::nullopt))
        platform::remove_file(*path);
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

void TakenDownload::remove_file() const { platform::remove_file(path_); }

void TakenDownload::keep_file_for_opener() const {
    // A poisoned slot keeps nothing: the file then stays, as after a crash.
    if (auto guard = slot_->lock())
        (*guard)->opened.keep(path_);
}

OpenedFiles::~OpenedFiles() {
    for (auto const& path : paths_)
        platform::remove_file(path);
}

Result<TakenDownload> take_download(std::shared_ptr<Slot> slot) {
    ZELVO_TRY(guard, lock_state(*slot));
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

}  // namespace zelvo::dorvan
