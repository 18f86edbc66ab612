/*
 * Runs the SHA-256 compression function on the x86 SHA instructions, for one state or for two fed
 * the same blocks. The constants are computed at compile time from the first 64 primes. Each entry
 * point loads plain state words into the register layout the instructions want, runs the rounds
 * and stores them back. Callers must first see sha_instructions_available() return true, as the
 * block functions don't check.
 */
#include "game-client/src/sha256_blocks.h"

#include <cpuid.h>
#include <immintrin.h>

#include <array>

namespace zelvo::game {

namespace {

using u32 = std::uint32_t;
using u128 = unsigned __int128;

// The largest x with x^k <= n.
constexpr u128 integer_root(u128 n, int k) {
    // Binary search with mid rounded up; rounded down, lo = 3 and hi = 4 would give mid = 3 again
    // and never end. For cube roots hi is 2^42, so mid^3 stays within 128 bits.
    u128 lo = 0, hi = u128(1) << (128 / k);
    while (lo < hi) {
        u128 const mid = lo + (hi - lo + 1) / 2;
        u128 power = 1;
        for (int i = 0; i < k; ++i)
            power *= mid;
        if (power <= n)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

constexpr bool is_prime(u32 n) {
    for (u32 d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return n >= 2;
}

// The first 32 bits of the fractions of the square (initial state) and cube
// (round constants) roots of the first primes, as the standard defines them.
struct Constants {
    std::array<u32, 8> initial{};
    // The aligned load in blocks() reads four constants at a time and needs this 16-byte
    // alignment.
    alignas(16) std::array<u32, 64> rounds{};
};
constexpr Constants make_constants() {
    Constants c;
    std::size_t found = 0;
    for (u32 p = 2; found < 64; ++p) {
        if (!is_prime(p))
            continue;
        // Shifting p by 96 bits scales its cube root by 2^32, and the cast drops the integer part.
        // Likewise for the square root of 2: 0x16a09e667 becomes 0x6a09e667.
        c.rounds[found] = static_cast<u32>(integer_root(u128(p) << 96, 3));
        if (found < 8)
            c.initial[found] = static_cast<u32>(integer_root(u128(p) << 64, 2));
        ++found;
    }
    return c;
}
constexpr Constants kConstants = make_constants();
static_assert(kConstants.initial[0] == 0x6a09e667 && kConstants.rounds[63] == 0xc67178f2);

// Enables the instructions for the marked functions alone, so the rest of the file still runs on
// CPUs without them.
#define SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// The instructions keep a state as the words ABEF and CDGH.
struct State {
    __m128i abef, cdgh;
};

// The first named word sits in the highest lane: abef holds f, e, b, a from low to high. store()
// undoes exactly this order.
SHA_TARGET State load(u32 const* h) {
    __m128i const dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i const*>(h)), 0xB1);
    __m128i const efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i const*>(h + 4)), 0x1B);
    return {_mm_alignr_epi8(dcba, efgh, 8), _mm_blend_epi16(efgh, dcba, 0xF0)};
}

SHA_TARGET void store(State s, u32* h) {
    __m128i const feba = _mm_shuffle_epi32(s.abef, 0x1B);
    __m128i const dchg = _mm_shuffle_epi32(s.cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// N states, the same blocks: one message schedule, N chains of rounds.
template <int N>
SHA_TARGET void blocks(State (&states)[N], unsigned char const* data, std::size_t count) {
    __m128i const big_endian = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    for (std::size_t n = 0; n < count; ++n, data += 64) {
        State saved[N];
        for (int s = 0; s < N; ++s)
            saved[s] = states[s];
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const*>(data + 16 * i)), big_endian);
        // Four rounds a group; group g also finishes the words of group g+1
        // and starts those of group g+3.
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            // w is a ring of four vectors holding the latest 16 schedule words; later still holds
            // group g-1 when the group begins.
            __m128i const& now = w[g & 3];
            __m128i& next = w[(g + 1) & 3];
            __m128i& later = w[(g + 3) & 3];
            __m128i k = _mm_add_epi32(now, _mm_load_si128(reinterpret_cast<__m128i const*>(&kConstants.rounds[4 * g])));
            // Two rounds turn the old ABEF into the new CDGH, so only the other half is computed,
            // into the cdgh variable. The second pair of rounds swaps the roles back.
            for (int s = 0; s < N; ++s)
                states[s].cdgh = _mm_sha256rnds2_epu32(states[s].cdgh, states[s].abef, k);
            // Must come before the msg1 step, which overwrites later while its words are still
            // needed here. Groups 3 to 14 finish words 16 to 63; the first 16 come from the block
            // itself.
            if (g >= 3 && g <= 14)
                next = _mm_sha256msg2_epu32(_mm_add_epi32(next, _mm_alignr_epi8(now, later, 4)), now);
            // The rounds instruction reads only the low two words of k, so the upper two are moved
            // down.
            k = _mm_shuffle_epi32(k, 0x0E);
            for (int s = 0; s < N; ++s)
                states[s].abef = _mm_sha256rnds2_epu32(states[s].abef, states[s].cdgh, k);
            if (g >= 1 && g <= 12)
                later = _mm_sha256msg1_epu32(later, now);
        }
        for (int s = 0; s < N; ++s) {
            states[s].abef = _mm_add_epi32(states[s].abef, saved[s].abef);
            states[s].cdgh = _mm_add_epi32(states[s].cdgh, saved[s].cdgh);
        }
    }
}

}  // namespace

bool sha_instructions_available() {
    static bool const available = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d))
            return false;
        // Read before the next cpuid call, which reuses c.
        bool const ssse3 = c & bit_SSSE3, sse41 = c & bit_SSE4_1;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
            return false;
        return ssse3 && sse41 && (b & bit_SHA);
    }();
    return available;
}

void sha256_initial_state(std::uint32_t state[8]) {
    for (int i = 0; i < 8; ++i)
        state[i] = kConstants.initial[i];
}

void sha256_blocks(std::uint32_t state[8], unsigned char const* data, std::size_t count) {
    State one[1] = {load(state)};
    blocks(one, data, count);
    store(one[0], state);
}

void sha256_blocks_twice(std::uint32_t a[8], std::uint32_t b[8], unsigned char const* data, std::size_t count) {
    State two[2] = {load(a), load(b)};
    blocks(two, data, count);
    store(two[0], a);
    store(two[1], b);
}

}  // namespace zelvo::game
