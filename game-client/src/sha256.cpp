/*
 * Hashes a byte stream with one of two engines, fixed when the hasher is built: OpenSSL when the
 * context holds an EVP object, else the block functions on a state kept here. Input that doesn't
 * fill a 64-byte block waits in the context until later bytes complete it. The final call pads
 * what is left and turns the state into hex, so it must come last.
 */
#include "game-client/src/sha256.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "game-client/src/game_error.h"
#include "game-client/src/sha256_blocks.h"

namespace zelvo::game {

using Bytes = unsigned char const*;

struct Sha256::Context {
    void absorb(Bytes data, std::size_t size);

    // Set when OpenSSL does the work; else the state below is ours.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> evp{nullptr, &EVP_MD_CTX_free};
    // These fields have meaning only while evp is null. Between calls pending_size stays below 64,
    // and length counts all bytes absorbed, including those still pending.
    std::uint32_t state[8] = {};
    unsigned char pending[64] = {};  // the start of a block not yet taken
    std::size_t pending_size = 0;
    std::uint64_t length = 0;
};

Sha256::Sha256(Engine engine) : context_(std::make_unique<Context>()) {
    if (engine == Engine::Fastest && sha_instructions_available()) {
        sha256_initial_state(context_->state);
        return;
    }
    context_->evp.reset(EVP_MD_CTX_new());
    EVP_DigestInit_ex(context_->evp.get(), EVP_sha256(), nullptr);
}

// Defaulted here and not in the header, because destroying or moving the unique_ptr needs the
// complete Context type.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

Sha256 Sha256::copy() const {
    // The twin must run on the same engine, since the two kinds of state can't be converted.
    // Fastest picks the SHA instructions again because the CPU check is cached.
    Sha256 twin(context_->evp ? Engine::OpenSsl : Engine::Fastest);
    if (context_->evp) {
        EVP_MD_CTX_copy_ex(twin.context_->evp.get(), context_->evp.get());
    } else {
        std::memcpy(twin.context_->state, context_->state, sizeof context_->state);
        std::memcpy(twin.context_->pending, context_->pending, sizeof context_->pending);
        twin.context_->pending_size = context_->pending_size;
        twin.context_->length = context_->length;
    }
    return twin;
}

void Sha256::Context::absorb(Bytes data, std::size_t size) {
    length += size;
    // Older bytes go first: with 10 pending and 200 new, 54 complete the block, 128 are hashed
    // straight from the input and 18 are left pending.
    if (pending_size > 0) {
        std::size_t const take = std::min(sizeof pending - pending_size, size);
        std::memcpy(pending + pending_size, data, take);
        pending_size += take;
        data += take;
        size -= take;
        if (pending_size < sizeof pending)
            return;
        sha256_blocks(state, pending, 1);
        pending_size = 0;
    }
    std::size_t const whole = size / 64;
    if (whole > 0)
        sha256_blocks(state, data, whole);
    std::memcpy(pending, data + whole * 64, size - whole * 64);
    pending_size = size - whole * 64;
}

void Sha256::update(std::span<char const> bytes) {
    if (bytes.empty())
        return;
    if (context_->evp)
        EVP_DigestUpdate(context_->evp.get(), bytes.data(), bytes.size());
    else
        context_->absorb(reinterpret_cast<Bytes>(bytes.data()), bytes.size());
}

void update_both(Sha256& a, Sha256& b, std::span<char const> bytes) {
    Sha256::Context& x = *a.context_;
    Sha256::Context& y = *b.context_;
    // Sharing a pass needs equal block offsets, as only then do the same 64 input bytes form a
    // block for both. Otherwise each hasher runs on its own.
    if (x.evp || y.evp || x.pending_size != y.pending_size) {
        a.update(bytes);
        b.update(bytes);
        return;
    }
    auto data = reinterpret_cast<Bytes>(bytes.data());
    std::size_t size = bytes.size();
    // Both fill their started block, then take the whole blocks together.
    std::size_t const head = x.pending_size > 0 ? std::min(sizeof x.pending - x.pending_size, size) : 0;
    x.absorb(data, head);
    y.absorb(data, head);
    data += head;
    size -= head;
    std::size_t const whole = size / 64;
    if (whole > 0) {
        sha256_blocks_twice(x.state, y.state, data, whole);
        // The shared pass bypasses absorb, so the lengths are advanced by hand; the padding
        // depends on them.
        x.length += whole * 64;
        y.length += whole * 64;
        data += whole * 64;
        size -= whole * 64;
    }
    x.absorb(data, size);
    y.absorb(data, size);
}

std::string Sha256::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (context_->evp) {
        EVP_DigestFinal_ex(context_->evp.get(), digest, &length);
        return hex_lower(std::span<unsigned char const>(digest, length));
    }
    Context& c = *context_;
    // Taken before the padding is absorbed, because absorb adds the padding to length too.
    std::uint64_t const bits = c.length * 8;
    // 0x80, zeros up to 8 bytes before a block's end, then the length in bits.
    unsigned char tail[128] = {0x80};
    // The padding needs at least 9 bytes: 0x80 and the length. With 55 pending it is exactly 9 and
    // fits the block; with 56 it is 72 and spills into a second one.
    std::size_t const tail_size = c.pending_size + 9 <= 64 ? 64 - c.pending_size : 128 - c.pending_size;
    for (int i = 0; i < 8; ++i)
        tail[tail_size - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    c.absorb(tail, tail_size);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<unsigned char>(c.state[i] >> (24 - 8 * j));
    return hex_lower(std::span<unsigned char const>(digest, 32));
}

}  // namespace zelvo::game
