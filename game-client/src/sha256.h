// Streaming SHA-256: on the CPU's SHA instructions where it has them, else
// over OpenSSL's EVP interface.
#pragma once

#include <memory>
#include <span>
#include <string>

namespace zelvo::game {

class Sha256 {
public:
    enum class Engine {
        Fastest,  // the SHA instructions where the CPU has them, else OpenSSL
        OpenSsl,
    };

    explicit Sha256(Engine engine = Engine::Fastest);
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

    // The same bytes into two hashers. Where both run on the SHA instructions
    // and stand at the same place in a block, it costs about as much as one.
    friend void update_both(Sha256& a, Sha256& b, std::span<char const> bytes);

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace zelvo::game
