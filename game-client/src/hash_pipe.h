// Hands the bytes an install writes to helper threads, one per sink (a digest,
// the joined file), through a small ring of blocks: the writer fills a block,
// hands it on and only waits when every block is still being taken. One pipe
// serves a whole job, sink set after sink set, so its threads and blocks are
// made once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "game-client/src/sha256.h"

namespace zelvo::game {

class HashPipe {
public:
    // Takes each block's bytes in order, on its own thread.
    using Sink = std::function<void(std::span<char const>)>;

    HashPipe(std::size_t max_sinks, std::size_t block_size, std::size_t blocks = 4);
    ~HashPipe();
    HashPipe(HashPipe const&) = delete;
    HashPipe& operator=(HashPipe const&) = delete;

    // Waits for the previous set, then feeds these sinks (at most
    // max_sinks); what they refer to must live until the next finish().
    void start(std::vector<Sink> sinks);
    // A free block to fill; waits while every block is in use.
    std::span<char> next();
    // The first n bytes of the block from next() go to every sink.
    void publish(std::size_t n);
    // Waits until every sink has taken every published block.
    void finish();

private:
    void run(std::size_t sink);
    void stop();
    bool drained() const;
    std::uint64_t slowest() const;

    std::size_t block_size_;
    std::vector<Sink> sinks_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::size_t> lengths_;
    std::vector<std::uint64_t> taken_;  // per sink: blocks taken
    std::uint64_t published_ = 0;
    bool stopping_ = false;
    std::mutex mutex_;
    // Apart, so a sink done with a block wakes the writer, not the other sinks.
    std::condition_variable filled_;  // a block published, or stopping
    std::condition_variable freed_;   // a block taken by a sink
    std::vector<std::thread> threads_;
};

// A sink that feeds `sha`.
HashPipe::Sink digest_sink(Sha256& sha);
// A sink that feeds both, for less than two sinks would cost (update_both).
HashPipe::Sink digests_sink(Sha256& a, Sha256& b);

}  // namespace zelvo::game
