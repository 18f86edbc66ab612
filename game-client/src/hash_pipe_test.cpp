#include "game-client/src/hash_pipe.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "game-client/src/fetch_testing.h"

namespace zelvo::game {
namespace {

using testing::sha_of;

// Fills blocks of every size up to the block with a counting pattern, so a
// block hashed twice, skipped or reused too early changes the digests.
TEST(HashPipe, EveryDigestSeesEveryByteInOrder) {
    struct Case {
        std::size_t digests;
        std::size_t blocks;
    } const cases[] = {{1, 1}, {1, 4}, {2, 1}, {2, 4}, {3, 2}};
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.digests) + " digests, " + std::to_string(c.blocks) + " blocks");
        std::vector<Sha256> sums(c.digests);
        std::vector<Sha256*> pointers;
        for (auto& s : sums)
            pointers.push_back(&s);
        std::string expected;
        {
            HashPipe pipe(pointers, 64, c.blocks);
            for (std::size_t i = 0; i < 500; ++i) {
                auto block = pipe.next();
                std::size_t const n = i % 65;
                for (std::size_t j = 0; j < n; ++j)
                    block[j] = static_cast<char>('a' + (i + j) % 26);
                expected.append(block.data(), n);
                pipe.publish(n);
            }
            pipe.finish();
        }
        for (auto& s : sums)
            EXPECT_EQ(s.hex(), sha_of(expected));
    }
}

TEST(HashPipe, EndsWithBlocksStillQueued) {
    Sha256 sum;
    HashPipe pipe({&sum}, 16, 2);
    std::memcpy(pipe.next().data(), "abc", 3);
    pipe.publish(3);
    // Destroyed without finish(): the helper drains and stops.
}

}  // namespace
}  // namespace zelvo::game
