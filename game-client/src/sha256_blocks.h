// SHA-256's block function on the CPU's SHA instructions, for one state or for
// two states over the same blocks: the rounds of one state wait on each other,
// so a second state's rounds fill the gaps and cost next to nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelvo::game {

// The CPU has the SHA instructions and what they need alongside.
bool sha_instructions_available();

// The starting state of a SHA-256 digest.
void sha256_initial_state(std::uint32_t state[8]);

// Each of `blocks` 64-byte blocks of `data` into the state(s). Only when
// sha_instructions_available().
void sha256_blocks(std::uint32_t state[8], unsigned char const* data, std::size_t blocks);
void sha256_blocks_twice(std::uint32_t a[8], std::uint32_t b[8], unsigned char const* data, std::size_t blocks);

}  // namespace zelvo::game
