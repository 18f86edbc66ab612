/*
 * Writes the parts' bytes into one staged file and moves the start of the next part forward only
 * when a part has checked out, so a retry overwrites what a failed attempt left. The first failure
 * sets a flag that stops later writes and makes the take return nothing. The file then ends in one
 * of two ways: renamed and handed to the caller, or removed.
 */
#include "game-client/src/early_join.h"

namespace zelvo::game {

EarlyJoin::EarlyJoin(std::filesystem::path staged) : staged_(std::move(staged)) {
    failed_ = static_cast<bool>(out_.open(staged_, StagedFile::Mode::Replace));
}

EarlyJoin::~EarlyJoin() {
    if (!taken_)
        remove();
}

void EarlyJoin::remove() {
    out_.close();
    std::error_code ec;
    std::filesystem::remove(staged_, ec);
}

HashPipe::Sink EarlyJoin::next_part() {
    // Copies the start offset when made, so part_verified() must come before the next call here,
    // or the new sink would overwrite the part just verified.
    return [this, at = verified_, positioned = false](std::span<char const> bytes) mutable {
        if (failed_.load())
            return;
        bool failed = !positioned && static_cast<bool>(out_.seek(at));
        positioned = true;
        failed = failed || static_cast<bool>(out_.write_all(bytes));
        if (failed) {
            failed_ = true;
            return;
        }
        // Writing back as the join goes keeps the sync before the rename short.
        out_.start_writeback(at, bytes.size());
        at += bytes.size();
    };
}

void EarlyJoin::part_verified(std::uint64_t size) { verified_ += size; }

std::optional<StagedFile> EarlyJoin::take(std::filesystem::path const& temporary) {
    // Set even when the take fails: the temporary is then removed below, and the destructor has
    // nothing left to do.
    taken_ = true;
    // Only the verified parts' bytes belong to the file.
    bool failed = failed_.load() || static_cast<bool>(out_.truncate(verified_)) ||
                  static_cast<bool>(out_.seek(verified_));
    std::error_code ec;
    if (!failed)
        std::filesystem::rename(staged_, temporary, ec);
    if (failed || ec) {
        remove();
        return std::nullopt;
    }
    return std::move(out_);
}

}  // namespace zelvo::game
