#include "game-client/src/sha256.h"

#include <openssl/evp.h>

#include "game-client/src/game_error.h"

namespace zelvo::game {

struct Sha256::Context {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    EVP_DigestInit_ex(context_->ctx.get(), EVP_sha256(), nullptr);
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

Sha256 Sha256::copy() const {
    Sha256 twin;
    EVP_MD_CTX_copy_ex(twin.context_->ctx.get(), context_->ctx.get());
    return twin;
}

void Sha256::update(std::span<char const> bytes) {
    if (!bytes.empty())
        EVP_DigestUpdate(context_->ctx.get(), bytes.data(), bytes.size());
}

std::string Sha256::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->ctx.get(), digest, &length);
    return hex_lower(std::span<unsigned char const>(digest, length));
}

}  // namespace zelvo::game
