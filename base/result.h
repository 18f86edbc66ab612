// Errors as values: every fallible operation returns Result<T>.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace zelvo {

struct Error {
    std::string code;     // short, stable, lower-case: "mismatch", "disk-full"
    std::string message;  // for people and logs

    bool operator==(Error const&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string code, std::string message) {
    return std::unexpected(Error{std::move(code), std::move(message)});
}

// Passes an error of another Result<T> on unchanged.
inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

}  // namespace zelvo
