// A pool of worker threads that grows on demand up to a limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace zelvo::webview {

class TaskPool {
public:
    TaskPool(std::string name, std::size_t max_threads);
    ~TaskPool();  // shutdown() with no time limit
    TaskPool(TaskPool const&) = delete;
    TaskPool& operator=(TaskPool const&) = delete;

    // Queues `task`; false after shutdown. A task that throws is reported on
    // standard error and does not take its thread down.
    bool spawn(std::function<void()> task);

    // Refuses new tasks, lets the queued ones run, and waits for the threads
    // until `deadline`. Threads still busy then are let go: they own the
    // pool's insides, so they finish safely after the pool object is gone.
    // Answers true when every thread ended in time.
    bool shutdown(std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

    std::size_t max_threads() const { return max_threads_; }
    std::size_t thread_count() const;

    struct Shared;

private:
    std::size_t max_threads_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace zelvo::webview
