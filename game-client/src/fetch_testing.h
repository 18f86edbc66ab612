// For the installer's tests: a body served from memory and a digest helper.
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "game-client/src/range_fetcher.h"
#include "game-client/src/sha256.h"

namespace zelvo::game::testing {

inline std::string sha_of(std::string_view bytes) {
    Sha256 sha;
    sha.update(bytes);
    return sha.hex();
}

// Yields `bytes`; counts what was read into `read_total` when given.
class StringBody final : public BodyReader {
public:
    explicit StringBody(std::string bytes, std::size_t* read_total = nullptr)
        : bytes_(std::move(bytes)), read_total_(read_total) {}
    Result<std::size_t> read(std::span<char> buffer) override {
        std::size_t n = std::min(buffer.size(), bytes_.size() - pos_);
        std::copy_n(bytes_.data() + pos_, n, buffer.data());
        pos_ += n;
        if (read_total_)
            *read_total_ += n;
        return n;
    }

private:
    std::string bytes_;
    std::size_t pos_ = 0;
    std::size_t* read_total_;
};

}  // namespace zelvo::game::testing
