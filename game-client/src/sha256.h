// Streaming SHA-256 over OpenSSL's EVP interface.
#pragma once

#include <memory>
#include <span>
#include <string>

namespace zelvo::game {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256 const&) = delete;
    Sha256& operator=(Sha256 const&) = delete;
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    // A second hasher that has seen the same bytes.
    Sha256 copy() const;

    void update(std::span<char const> bytes);
    // The digest as 64 lower-case hex digits; the hasher is spent afterwards.
    std::string hex();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace zelvo::game
