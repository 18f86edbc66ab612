#include "game-client/src/range_fetcher.h"
#include "tests/fuzz/fuzz_check.h"

using namespace zelvo;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const header = fuzz_text(data, size);
    constexpr std::uint64_t kAsked = 4096;
    auto const start = game::content_range_start(header, kAsked);
    // Only a "bytes " value can move the start away from what was asked.
    if (start != kAsked)
        FUZZ_CHECK(header.starts_with("bytes "));
    FUZZ_CHECK(game::content_range_start(std::nullopt, kAsked) == kAsked);
    return 0;
}
