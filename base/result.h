// Errors as values: every fallible operation returns Result<T>, which may
// not be dropped unseen.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace zelvo {

// A place in a text that was read; line 0 means it was not read from text.
struct TextPosition {
    std::uint32_t line = 0;    // 1-based
    std::uint32_t column = 0;  // 1-based, in bytes

    bool operator==(TextPosition const&) const = default;
};

struct Error {
    std::string code;     // short, stable, lower-case: "mismatch", "disk-full"
    std::string message;  // for people and logs
    // Where in the text read the fault stands, when a reader of text knows it
    // (the message says it too); nested readers look here, not at the text.
    std::optional<TextPosition> position;

    bool operator==(Error const&) const = default;
};

// std::expected with the error fixed, as a class of its own so that a call
// that ignores its outcome is a warning everywhere, not only where a
// function remembered to say [[nodiscard]].
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
    using Base = std::expected<T, Error>;

public:
    using Base::Base;
    Result() = default;
    // From what the monadic members (and_then, transform ...) give back.
    Result(Base base) : Base(std::move(base)) {}

    // Exact, so that comparing two Results never tries the value-against-
    // expected form of std::expected's operator== (which recurses).
    friend bool operator==(Result const& a, Result const& b) {
        return static_cast<Base const&>(a) == static_cast<Base const&>(b);
    }
};

inline std::unexpected<Error> fail(std::string code, std::string message) {
    return std::unexpected(Error{std::move(code), std::move(message)});
}

// Passes an error of another Result<T> on unchanged.
inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

}  // namespace zelvo

// Early return for Result: binds `name` to the value or returns the error.
//   ZELVO_TRY(text, read_text_file(path));
#define ZELVO_TRY(name, expr)                                  \
    auto name##_result_ = (expr);                              \
    if (!name##_result_)                                       \
        return std::unexpected(std::move(name##_result_.error())); \
    [[maybe_unused]] auto name = std::move(*name##_result_)

// The same for a Result<void>.
#define ZELVO_CHECK(expr)                                       \
    do {                                                        \
        auto zelvo_check_result_ = (expr);                      \
        if (!zelvo_check_result_)                               \
            return std::unexpected(std::move(zelvo_check_result_.error())); \
    } while (false)
