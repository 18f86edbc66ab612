#include "security-suite/src/signature.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

namespace zelvo::security_suite {
namespace {

// Each byte XOR 0x5A: a file of ours must never look like the test file to a
// scanner on the machine that builds it.
constexpr unsigned char kKey = 0x5A;
constexpr std::array<unsigned char, 68> kScrambled{
    0x02, 0x6f, 0x15, 0x7b, 0x0a, 0x7f, 0x1a, 0x1b, 0x0a, 0x01, 0x6e, 0x06, 0x0a, 0x00, 0x02, 0x6f, 0x6e,
    0x72, 0x0a, 0x04, 0x73, 0x6d, 0x19, 0x19, 0x73, 0x6d, 0x27, 0x7e, 0x1f, 0x13, 0x19, 0x1b, 0x08, 0x77,
    0x09, 0x0e, 0x1b, 0x14, 0x1e, 0x1b, 0x08, 0x1e, 0x77, 0x1b, 0x14, 0x0e, 0x13, 0x0c, 0x13, 0x08, 0x0f,
    0x09, 0x77, 0x0e, 0x1f, 0x09, 0x0e, 0x77, 0x1c, 0x13, 0x16, 0x1f, 0x7b, 0x7e, 0x12, 0x71, 0x12, 0x70};

}  // namespace

std::string const& test_signature() {
    // Never destroyed: a scan let go of at exit may still be reading it.
    static std::string const* const signature = [] {
        auto* s = new std::string(kScrambled.size(), '\0');
        std::ranges::transform(kScrambled, s->begin(), [](unsigned char c) { return static_cast<char>(c ^ kKey); });
        return s;
    }();
    return *signature;
}

bool stream_holds_signature(ReadSome const& read, std::size_t chunk, std::stop_token stop) {
    std::string const& needle = test_signature();
    std::size_t const keep = needle.size() - 1;
    chunk = std::max<std::size_t>(chunk, 1);
    std::vector<char> buffer(keep + chunk);
    std::size_t held = 0;  // bytes kept from the chunk before
    std::boyer_moore_horspool_searcher const searcher(needle.begin(), needle.end());
    while (!stop.stop_requested()) {
        auto n = read(std::span<char>(buffer.data() + held, chunk));
        if (!n || *n == 0)
            return false;
        std::size_t filled = held + *n;
        auto const end = buffer.begin() + static_cast<std::ptrdiff_t>(filled);
        if (std::search(buffer.begin(), end, searcher) != end)
            return true;
        held = std::min(keep, filled);
        std::memmove(buffer.data(), buffer.data() + (filled - held), held);
    }
    return false;
}

}  // namespace zelvo::security_suite
