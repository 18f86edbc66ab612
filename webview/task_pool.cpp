#include "webview/task_pool.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace zelvo::webview {

namespace {
// The pool whose worker is running on this thread, if any.
thread_local TaskPool::Shared const* current_pool = nullptr;
}  // namespace

struct TaskPool::Shared {
    std::string name;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    std::deque<std::function<void()>> queue;
    std::size_t threads = 0;  // started and not yet ended
    std::size_t idle = 0;
    bool stopping = false;

    void work() {
        current_pool = this;
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            --idle;
            if (queue.empty())
                break;  // stopping, and nothing left to run
            auto task = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            try {
                task();
            } catch (...) {
                // The text is not printed: a command's exception may carry a secret.
                std::fprintf(stderr, "[%s] task failed\n", name.c_str());
            }
            // Whatever the task captured goes before the pool counts it done.
            task = nullptr;
            lock.lock();
        }
        --threads;
        ended.notify_all();
    }
};

TaskPool::TaskPool(std::string name, std::size_t max_threads)
    : max_threads_(max_threads == 0 ? 1 : max_threads), shared_(std::make_shared<Shared>()) {
    shared_->name = std::move(name);
}

TaskPool::~TaskPool() {
    {
        std::scoped_lock lock(shared_->mutex);
        if (shared_->stopping)
            return;  // shut down already, with its own time limit
    }
    shutdown();
}

bool TaskPool::spawn(std::function<void()> task) {
    std::scoped_lock lock(shared_->mutex);
    if (shared_->stopping)
        return false;
    shared_->queue.push_back(std::move(task));
    // A new thread only when nobody is free to take it, so a slow task never
    // holds up the ones queued behind it while there is room to grow.
    if (shared_->idle < shared_->queue.size() && shared_->threads < max_threads_) {
        try {
            std::thread([shared = shared_] { shared->work(); }).detach();
            ++shared_->threads;
            return true;
        } catch (std::system_error const&) {
            if (shared_->threads == 0) {
                shared_->queue.pop_back();
                return false;  // nobody would ever run it
            }
        }
    }
    shared_->wake.notify_one();
    return true;
}

bool TaskPool::shutdown(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    shared_->wake.notify_all();
    // A task that shuts its own pool down cannot wait for itself.
    std::size_t const own = current_pool == shared_.get() ? 1 : 0;
    auto done = [this, own] { return shared_->threads <= own; };
    if (deadline == std::chrono::steady_clock::time_point::max()) {
        shared_->ended.wait(lock, done);
        return true;
    }
    return shared_->ended.wait_until(lock, deadline, done);
}

std::size_t TaskPool::thread_count() const {
    std::scoped_lock lock(shared_->mutex);
    return shared_->threads;
}

}  // namespace zelvo::webview
