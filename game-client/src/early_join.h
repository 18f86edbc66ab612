// Joins a file's parts into a temporary in the staging folder from the bytes
// as they are written, on a sink of the job's hash pipe, so the join need not
// copy the verified parts again. Only a shortcut: when anything goes wrong
// the caller joins the usual way from the ".ok" files, so every failure is
// found and reported by that one path.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "game-client/src/hash_pipe.h"
#include "game-client/src/staged_file.h"

namespace zelvo::game {

class EarlyJoin {
public:
    // `staged` is the temporary the parts are written into.
    explicit EarlyJoin(std::filesystem::path staged);
    // Not taken: removes the temporary.
    ~EarlyJoin();
    EarlyJoin(EarlyJoin const&) = delete;
    EarlyJoin& operator=(EarlyJoin const&) = delete;

    // A sink for one attempt at the next part: writes the part's bytes from
    // where it starts in the file, so every attempt starts over there. Used
    // by one pipe set at a time.
    HashPipe::Sink next_part();
    // The last attempt's `size` bytes checked out: the next part follows them.
    // Called once the pipe has drained.
    void part_verified(std::uint64_t size);
    // Moves the temporary to `temporary`: the joined file, still open for
    // writing after the verified parts. Nothing when a write or the move
    // failed; the temporary is gone then.
    std::optional<StagedFile> take(std::filesystem::path const& temporary);

private:
    void remove();

    std::filesystem::path staged_;
    StagedFile out_;
    std::uint64_t verified_ = 0;  // where the next part starts
    std::atomic<bool> failed_ = false;
    bool taken_ = false;
};

}  // namespace zelvo::game
