// What the caller hands the install engine for one job.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "game-client/src/game_state.h"
#include "game-client/src/range_fetcher.h"
#include "game-client/src/url_policy.h"

namespace zelvo::game {

struct InstallOptions {
    std::chrono::milliseconds backoff{800};  // base of the wait between attempts at a part
    std::size_t read_buffer = 256 * 1024;    // raised to 4 KiB when smaller
    std::uint32_t attempts = 5;
    std::shared_ptr<RangeFetcher> fetcher;
    std::shared_ptr<InstallControl> control;
    std::filesystem::path game_folder;
    UrlPolicy policy;
};

inline constexpr std::size_t kMinReadBuffer = 4096;

}  // namespace zelvo::game
