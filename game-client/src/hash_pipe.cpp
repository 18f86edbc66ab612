#include "game-client/src/hash_pipe.h"

#include <algorithm>

namespace zelvo::game {

HashPipe::HashPipe(std::vector<Sha256*> digests, std::size_t block_size, std::size_t blocks)
    : digests_(std::move(digests)),
      blocks_(std::max<std::size_t>(blocks, 1), std::vector<char>(block_size)),
      lengths_(blocks_.size(), 0),
      taken_(digests_.size(), 0) {
    threads_.reserve(digests_.size());
    for (std::size_t i = 0; i < digests_.size(); ++i)
        threads_.emplace_back([this, i] { run(i); });
}

HashPipe::~HashPipe() {
    {
        std::scoped_lock lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& thread : threads_)
        thread.join();
}

std::uint64_t HashPipe::slowest() const {
    std::uint64_t low = published_;
    for (auto n : taken_)
        low = std::min(low, n);
    return low;
}

std::span<char> HashPipe::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return published_ - slowest() < blocks_.size(); });
    return blocks_[published_ % blocks_.size()];
}

void HashPipe::publish(std::size_t n) {
    {
        std::scoped_lock lock(mutex_);
        lengths_[published_ % blocks_.size()] = n;
        ++published_;
    }
    changed_.notify_all();
}

void HashPipe::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return slowest() == published_; });
}

void HashPipe::run(std::size_t digest) {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || taken_[digest] < published_; });
        if (taken_[digest] == published_)
            return;  // stopping, nothing left
        std::size_t const slot = taken_[digest] % blocks_.size();
        std::span<char const> bytes(blocks_[slot].data(), lengths_[slot]);
        lock.unlock();
        digests_[digest]->update(bytes);
        lock.lock();
        ++taken_[digest];
        changed_.notify_all();
    }
}

}  // namespace zelvo::game
