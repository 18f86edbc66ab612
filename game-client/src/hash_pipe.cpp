#include "game-client/src/hash_pipe.h"

#include <algorithm>

namespace zelvo::game {

HashPipe::HashPipe(std::size_t max_sinks, std::size_t block_size, std::size_t blocks)
    : block_size_(block_size), lengths_(std::max<std::size_t>(blocks, 1), 0), taken_(max_sinks, 0) {
    // Left uninitialised: a block's bytes are written before they are read.
    for (std::size_t i = 0; i < lengths_.size(); ++i)
        blocks_.emplace_back(new char[block_size]);
    threads_.reserve(max_sinks);
    try {
        for (std::size_t i = 0; i < max_sinks; ++i)
            threads_.emplace_back([this, i] { run(i); });
    } catch (...) {
        // No destructor runs for a half-built pipe: the started helpers are stopped here.
        stop();
        throw;
    }
}

HashPipe::~HashPipe() { stop(); }

void HashPipe::stop() {
    {
        std::scoped_lock lock(mutex_);
        stopping_ = true;
    }
    filled_.notify_all();
    freed_.notify_all();
    for (auto& thread : threads_)
        if (thread.joinable())
            thread.join();
}

std::uint64_t HashPipe::slowest() const {
    std::uint64_t low = published_;
    for (std::size_t i = 0; i < sinks_.size(); ++i)
        low = std::min(low, taken_[i]);
    return low;
}

bool HashPipe::drained() const { return slowest() == published_; }

void HashPipe::start(std::vector<Sink> sinks) {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [this] { return drained(); });
    sinks.resize(std::min(sinks.size(), taken_.size()));
    sinks_ = std::move(sinks);
    published_ = 0;
    std::fill(taken_.begin(), taken_.end(), 0);
}

std::span<char> HashPipe::next() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [this] { return published_ - slowest() < blocks_.size(); });
    return {blocks_[published_ % blocks_.size()].get(), block_size_};
}

void HashPipe::publish(std::size_t n) {
    {
        std::scoped_lock lock(mutex_);
        lengths_[published_ % blocks_.size()] = n;
        ++published_;
    }
    filled_.notify_all();
}

void HashPipe::finish() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [this] { return drained(); });
}

void HashPipe::run(std::size_t sink) {
    std::unique_lock lock(mutex_);
    for (;;) {
        filled_.wait(lock, [&] { return stopping_ || (sink < sinks_.size() && taken_[sink] < published_); });
        if (sink >= sinks_.size() || taken_[sink] == published_)
            return;  // stopping, nothing left for this sink
        std::size_t const slot = taken_[sink] % blocks_.size();
        std::span<char const> bytes(blocks_[slot].get(), lengths_[slot]);
        Sink const& take = sinks_[sink];
        lock.unlock();
        take(bytes);
        lock.lock();
        ++taken_[sink];
        freed_.notify_all();
    }
}

HashPipe::Sink digest_sink(Sha256& sha) {
    return [&sha](std::span<char const> bytes) { sha.update(bytes); };
}

HashPipe::Sink digests_sink(Sha256& a, Sha256& b) {
    return [&a, &b](std::span<char const> bytes) { update_both(a, b, bytes); };
}

}  // namespace zelvo::game
