// What a session's reader has read and the pages have not yet taken. The
// reader waits for room before each read, so a page that falls behind stops
// the reading and the program in the terminal waits on its own writes, as in
// any terminal: the output waits in the terminal, not in our memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stop_token>

namespace zelvo::terminal {

// Bytes as read from the terminal. A few hundred KiB: enough reads in flight
// to cover an event's way to the pages and back, which is what keeps the
// throughput of an unbounded reader.
inline constexpr std::size_t kBacklogLimit = 512 * 1024;

class Backlog {
public:
    explicit Backlog(std::size_t limit = kBacklogLimit) : limit_(limit) {}
    Backlog(Backlog const&) = delete;
    Backlog& operator=(Backlog const&) = delete;

    // Waits until `bytes` more fit (a read larger than the limit fits once
    // nothing is held) or the backlog was closed; false once `stop` came first.
    bool wait_for_room(std::size_t bytes, std::stop_token stop);
    void add(std::size_t bytes);
    // From any thread, once the pages have the bytes (or will never have them).
    void taken(std::size_t bytes);
    // The session ended: its reader waits for no page any more.
    void close();
    std::size_t held() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable_any room_;
    std::size_t const limit_;
    std::size_t held_ = 0;
    bool closed_ = false;
};

}  // namespace zelvo::terminal
