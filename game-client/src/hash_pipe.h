// Hashes the bytes an install writes on helper threads, one per digest, fed
// through a small ring of blocks: the writer fills a block, hands it on and
// only waits when every block is still being hashed. One pipe serves a whole
// job, digest set after digest set, so its threads and blocks are made once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "game-client/src/sha256.h"

namespace zelvo::game {

class HashPipe {
public:
    HashPipe(std::size_t max_digests, std::size_t block_size, std::size_t blocks = 4);
    ~HashPipe();
    HashPipe(HashPipe const&) = delete;
    HashPipe& operator=(HashPipe const&) = delete;

    // Waits for the previous set, then feeds these digests (at most
    // max_digests); they must live until the next finish().
    void start(std::vector<Sha256*> digests);
    // A free block to fill; waits while every block is in use.
    std::span<char> next();
    // The first n bytes of the block from next() go to every digest.
    void publish(std::size_t n);
    // Waits until every digest has taken every published block.
    void finish();

private:
    void run(std::size_t digest);
    void stop();
    bool drained() const;
    std::uint64_t slowest() const;

    std::size_t block_size_;
    std::vector<Sha256*> digests_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::size_t> lengths_;
    std::vector<std::uint64_t> taken_;  // per digest: blocks hashed
    std::uint64_t published_ = 0;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> threads_;
};

}  // namespace zelvo::game
