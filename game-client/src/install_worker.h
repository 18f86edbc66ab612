// One install job on a thread of its own: first record, address check,
// manifest fetch and validation, the engine, the final report, the finished
// flag.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url.h"
#include "game-client/src/game_state.h"
#include "game-client/src/range_fetcher.h"
#include "game-client/src/url_policy.h"

namespace zelvo::game {

inline constexpr std::size_t kManifestLimit = 8 * 1024 * 1024;

// Split at ',', trimmed, empty pieces dropped, ASCII lower-cased.
std::vector<std::string> parse_host_list(std::string_view setting);

// The build's download hosts under "/downloads/", no loopback.
UrlPolicy download_policy();

struct WorkerJob {
    ProgressContext context;  // the job's progress, the event sender, the calling window's label
    url::Url manifest_url;
    std::filesystem::path game_folder;
    std::string pack;
    InstallJob job;
};

// What the worker builds for every job; tests replace the agent and waits.
struct WorkerSetup {
    std::function<std::shared_ptr<RangeFetcher>()> make_fetcher = [] { return make_http_fetcher(); };
    std::function<UrlPolicy()> make_policy = &download_policy;
    std::chrono::milliseconds backoff{800};
    std::size_t read_buffer = 256 * 1024;
    std::uint32_t attempts = 5;
};

// The body, at most `limit` bytes; one byte more is "manifest is too large"
// and the rest is not read.
Result<std::string> read_manifest_body(BodyReader& body, std::size_t limit = kManifestLimit);

void game_install_worker(WorkerJob job, WorkerSetup const& setup = {});

// Runs `work` on a new detached thread; throws std::system_error when none
// can be made.
using ThreadStarter = std::function<void(std::function<void()> work)>;
void start_detached(std::function<void()> work);

// Starts the worker. When no thread can be started the job ends at once with
// an "internal" error record and its finished flag set, so it never stays
// running; that error is answered too.
Result<void> start_install_worker(WorkerJob job, WorkerSetup setup = {}, ThreadStarter const& starter = &start_detached);

}  // namespace zelvo::game
