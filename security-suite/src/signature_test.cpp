// The signature search over a stream and over real files: across read
// boundaries, after other data, in files larger than one read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "security-suite/src/signature.h"
#include "tests/kit/kit.h"

namespace zelvo::security_suite {
namespace {

using test::TempDir;
using test::write_file;

// Puts made-up contents through two ways in: stream_holds_signature fed from memory at a chosen
// chunk size, and detect_test_signature on a file in a temporary folder, which must reach the same
// verdict. The contents are built from test_signature() at run time, so this source never spells
// the signature out. The second test uses only real files, several chunks long.
std::string const& sig() { return test_signature(); }

TEST(Signature, IsFoundAnywhereAndAcrossReadBoundaries) {
    ASSERT_EQ(sig().size(), 68u);
    TempDir dir;
    struct Case {
        char const* what;
        std::string content;
        // With 33 bytes ahead of the signature and a chunk of 50, reads end after its 17th and its
        // 67th byte, so it arrives in three parts.
        std::size_t chunk;
        bool found;
    } const cases[] = {
        {"alone", sig(), kScanChunk, true},
        {"after other data", std::string(1000, 'a') + sig() + "tail", kScanChunk, true},
        {"all but its last byte", sig().substr(0, 67), kScanChunk, false},
        {"all but its first byte", sig().substr(1), kScanChunk, false},
        {"empty", "", kScanChunk, false},
        // Small reads: the signature lies across many boundaries.
        {"one byte reads", "zz" + sig() + "zz", 1, true},
        {"split at every offset", std::string(33, 'q') + sig(), 50, true},
        {"pieces far apart", sig().substr(0, 30) + std::string(200, 'x') + sig().substr(30), 64, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir / "f", c.content);
        std::string_view left = c.content;
        // Holds the position by reference, so it carries over from call to call. Once nothing is
        // left it answers 0, which the search takes as the end.
        auto read = [&left](std::span<char> into) -> std::optional<std::size_t> {
            std::size_t n = std::min(into.size(), left.size());
            left.copy(into.data(), n);
            left.remove_prefix(n);
            return n;
        };
        EXPECT_EQ(stream_holds_signature(read, c.chunk), c.found);
        EXPECT_EQ(detect_test_signature(dir / "f").has_value(), c.found);
    }
}

TEST(Signature, AFileLargerThanAChunkIsReadInChunksAndFoundAcrossTheFirstBoundary) {
    TempDir dir;
    // The first 1 MiB read ends 20 bytes into the signature.
    std::string content(kScanChunk - 20, 'a');
    content += sig();
    content += std::string(kScanChunk * 2, 'b');
    write_file(dir / "big", content);
    EXPECT_EQ(detect_test_signature(dir / "big"), "EICAR-Test-File");
    // Three full chunks and a last read of 5 bytes, shorter than the signature.
    std::string clean(kScanChunk * 3 + 5, 'c');
    write_file(dir / "clean", clean);
    EXPECT_EQ(detect_test_signature(dir / "clean"), std::nullopt);
}

}  // namespace
}  // namespace zelvo::security_suite
