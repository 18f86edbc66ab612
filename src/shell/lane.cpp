#include "src/shell/lane.h"

#include <utility>

namespace zelvo::shell {

bool BlockingLane::post(webview::AppHandle const& app, std::function<void()> job) {
    {
        std::scoped_lock lock(mutex_);
        jobs_.push_back(std::move(job));
        if (running_)
            return true;
        running_ = true;
    }
    if (app.spawn_blocking([self = shared_from_this()] { self->drain(); }))
        return true;
    // Nothing was running, so the queue holds only this job.
    std::scoped_lock lock(mutex_);
    jobs_.clear();
    running_ = false;
    return false;
}

void BlockingLane::drain() {
    for (;;) {
        std::function<void()> job;
        {
            std::scoped_lock lock(mutex_);
            if (jobs_.empty()) {
                running_ = false;
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace zelvo::shell
