#include "webview/task_pool.h"

#include <cstdio>

namespace zelvo::webview {

TaskPool::TaskPool(std::string name, std::size_t max_threads)
    : name_(std::move(name)), max_threads_(max_threads == 0 ? 1 : max_threads) {}

TaskPool::~TaskPool() { shutdown(); }

bool TaskPool::spawn(std::function<void()> task) {
    std::scoped_lock lock(mutex_);
    if (stopping_)
        return false;
    queue_.push_back(std::move(task));
    // A new thread only when nobody is free to take it, so a slow task never
    // holds up the ones queued behind it while there is room to grow.
    if (idle_ < queue_.size() && threads_.size() < max_threads_)
        threads_.emplace_back([this] { work(); });
    else
        wake_.notify_one();
    return true;
}

void TaskPool::shutdown() {
    std::vector<std::thread> threads;
    {
        std::scoped_lock lock(mutex_);
        stopping_ = true;
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (auto& thread : threads)
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
            thread.join();
        else if (thread.joinable())
            thread.detach();
}

std::size_t TaskPool::thread_count() const {
    std::scoped_lock lock(mutex_);
    return threads_.size();
}

void TaskPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty())
            return;  // stopping, and nothing left to run
        auto task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            task();
        } catch (...) {
            // The text is not printed: a command's exception may carry a secret.
            std::fprintf(stderr, "[%s] task failed\n", name_.c_str());
        }
        lock.lock();
    }
}

}  // namespace zelvo::webview
