// A queue of blocking jobs that run one at a time, in the order they came,
// on the blocking pool: a family whose commands must follow one another keeps
// that order without holding up the main thread.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "webview/app_handle.h"

namespace zelvo::shell {

class BlockingLane : public std::enable_shared_from_this<BlockingLane> {
public:
    // False, and the job is dropped unrun, once the application shuts down.
    bool post(webview::AppHandle const& app, std::function<void()> job);

private:
    void drain();

    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;  // a drain is queued or running
};

}  // namespace zelvo::shell
