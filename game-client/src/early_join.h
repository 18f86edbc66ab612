// Joins a file's verified parts on a helper thread as each one is verified,
// while the next one downloads, into a temporary in the staging folder. Only
// a shortcut: when anything goes wrong the caller joins the usual way, so
// every failure is found and reported by that one path.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "game-client/src/staged_file.h"

namespace zelvo::game {

class EarlyJoin {
public:
    // `staged` is the temporary the parts are copied into.
    explicit EarlyJoin(std::filesystem::path staged);
    // Not taken: stops the helper and removes the temporary.
    ~EarlyJoin();
    EarlyJoin(EarlyJoin const&) = delete;
    EarlyJoin& operator=(EarlyJoin const&) = delete;

    // Appends a verified part after the ones added before.
    void add(std::filesystem::path part);
    // Waits for every added part and moves the temporary to `temporary`: the
    // joined file, still open for writing. Nothing when a copy or the move
    // failed; the temporary is gone then.
    std::optional<StagedFile> take(std::filesystem::path const& temporary);

private:
    void run();
    void stop_and_remove();

    std::filesystem::path staged_;
    StagedFile out_;
    std::deque<std::filesystem::path> queue_;
    bool closing_ = false;
    std::atomic<bool> stopping_ = false;  // also read between chunks of a copy
    bool failed_ = false;
    bool taken_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

}  // namespace zelvo::game
