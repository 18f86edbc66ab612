// Receiving an installer into the download slot: begin, chunks, cancel, and
// taking the finished file out for its install.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "base/guarded.h"
#include "base/result.h"
#include "src/dorvan/store_download.h"

namespace zelvo::dorvan {

using Slot = Guarded<StoreDownload>;

// Every error's message below is the text the page is answered with.

// Creates an empty file for the cleaned name in the folder that `folder`
// makes (asked only once the name passed) and points the slot at it. Refuses
// "busy" when an install still uses a file of that name.
Result<std::filesystem::path> begin_download(Slot& slot, std::function<Result<std::filesystem::path>()> const& folder,
                                             std::string_view filename, std::optional<std::uint64_t> total);

// Appends one base64 piece; answers the new received count. Refuses
// "download file was changed" when the file is no longer the one begin made
// and the chunks filled.
Result<std::uint64_t> append_chunk(Slot& slot, std::string_view data);

// Forgets the download and deletes its file; fine without one.
Result<void> cancel_download(Slot& slot);

// A download taken out of the slot for its install. While it lives, a begin of
// the same name is refused, so nothing rewrites or deletes the file under it.
class TakenDownload {
public:
    TakenDownload(std::shared_ptr<Slot> slot, std::filesystem::path path, std::uint64_t total,
                  std::uint64_t received);
    TakenDownload(TakenDownload&& other) noexcept;
    TakenDownload& operator=(TakenDownload&&) = delete;
    ~TakenDownload();

    std::filesystem::path const& path() const { return path_; }
    std::uint64_t total() const { return total_; }
    std::uint64_t received() const { return received_; }

    // Deletes the file; a failure to delete is not reported.
    void remove_file() const;
    // Leaves the file for the program the opener started (see OpenedFiles).
    void keep_file_for_opener() const;

private:
    std::shared_ptr<Slot> slot_;
    std::filesystem::path path_;
    std::uint64_t total_;
    std::uint64_t received_;
};

Result<TakenDownload> take_download(std::shared_ptr<Slot> slot);

// Whether a file of `size` bytes (none: unreadable) holds the whole download.
bool download_complete(std::optional<std::uint64_t> size, std::uint64_t total, std::uint64_t received);


}  // namespace zelvo::dorvan
