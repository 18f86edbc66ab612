// One planned part into the staging folder as a verified "<sha256>.ok":
// resumed from "<sha256>.part", retried with a growing wait, checked by
// SHA-256 and length.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "base/result.h"
#include "game-client/src/early_join.h"
#include "game-client/src/install_options.h"
#include "game-client/src/manifest.h"
#include "game-client/src/hash_pipe.h"
#include "game-client/src/sha256.h"

namespace zelvo::game {

// Bound by the engine to its progress state.
struct PartHooks {
    std::function<Result<void>()> check_control;           // waits while paused; fails when cancelled
    std::function<void(std::uint64_t)> count_bytes;        // new bytes written to the part
    std::function<void(std::uint64_t)> uncount_bytes;      // counted bytes thrown away
    std::function<void()> begin_verifying;
};

// `pipe` (four sinks, made once per job) writes, hashes and joins the part's
// bytes; without it each attempt makes its own.

// The running SHA-256 of a file whose parts are fetched in order, and where
// wanted its parts joined as they are written, so the join need not read
// them again; `whole` is false once a part's bytes were not seen (a part
// verified by an earlier run).
struct FileDigest {
    Sha256 sha;
    bool whole = true;
    EarlyJoin* join = nullptr;
};

// The writer, the digests of the part and its file, the early join.
inline constexpr std::size_t kPipeSinks = 3;

// The pipe's blocks hold a few body reads, and a whole read of a part read back.
std::size_t pipe_block_size(InstallOptions const& options);

inline constexpr std::size_t kHashBuffer = 1024 * 1024;

// Whether a failed attempt is worth another.
bool is_retried(std::string_view code);

// The wait before attempt n (n > 0): backoff × 2^min(n − 1, 4).
std::chrono::milliseconds backoff_before(std::chrono::milliseconds backoff, std::uint32_t attempt);

Result<void> download_part(InstallOptions const& options, PlannedPart const& part,
                           std::filesystem::path const& staging, InstallControl const& control,
                           PartHooks const& hooks, FileDigest* file = nullptr, HashPipe* pipe = nullptr);

}  // namespace zelvo::game
