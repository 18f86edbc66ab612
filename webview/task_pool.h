// A pool of worker threads that grows on demand up to a limit.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelvo::webview {

class TaskPool {
public:
    TaskPool(std::string name, std::size_t max_threads);
    ~TaskPool();  // runs what is queued, then joins
    TaskPool(TaskPool const&) = delete;
    TaskPool& operator=(TaskPool const&) = delete;

    // Queues `task`; false after shutdown. A task that throws is reported on
    // standard error and does not take its thread down.
    bool spawn(std::function<void()> task);
    void shutdown();

    std::size_t max_threads() const { return max_threads_; }
    std::size_t thread_count() const;

private:
    void work();

    std::string name_;
    std::size_t max_threads_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace zelvo::webview
