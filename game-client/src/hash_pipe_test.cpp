#include "game-client/src/hash_pipe.h"

#include <algorithm>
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
        std::vector<HashPipe::Sink> sinks;
        for (auto& s : sums)
            sinks.push_back(digest_sink(s));
        std::string expected;
        {
            HashPipe pipe(3, 64, c.blocks);
            pipe.start(sinks);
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

TEST(HashPipe, ServesOneSetAfterAnother) {
    HashPipe pipe(2, 16, 2);
    auto feed = [&](std::vector<HashPipe::Sink> sinks, std::string_view bytes) {
        pipe.start(std::move(sinks));
        for (std::size_t i = 0; i < bytes.size(); i += 16) {
            auto block = pipe.next();
            std::size_t const n = std::min<std::size_t>(16, bytes.size() - i);
            std::memcpy(block.data(), bytes.data() + i, n);
            pipe.publish(n);
        }
    };
    Sha256 a, b, c;
    feed({digest_sink(a), digest_sink(b)}, "the first set, longer than a block or two");
    // start() waits for the first set: nothing of it reaches the second.
    feed({digest_sink(c)}, "second");
    pipe.finish();
    EXPECT_EQ(a.hex(), sha_of("the first set, longer than a block or two"));
    EXPECT_EQ(b.hex(), sha_of("the first set, longer than a block or two"));
    EXPECT_EQ(c.hex(), sha_of("second"));

}

TEST(HashPipe, DrainsWhatIsQueuedWhenDestroyed) {
    Sha256 sum;
    {
        HashPipe pipe(1, 16, 2);
        pipe.start({digest_sink(sum)});
        std::memcpy(pipe.next().data(), "abc", 3);
        pipe.publish(3);
    }
    EXPECT_EQ(sum.hex(), sha_of("abc"));
}

}  // namespace
}  // namespace zelvo::game
