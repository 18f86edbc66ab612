// Shared by the fuzz targets: a broken promise of the code under test ends the
// run loudly, so the fuzzer keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

inline std::string_view fuzz_text(std::uint8_t const* data, std::size_t size) {
    return {reinterpret_cast<char const*>(data), size};
}

// Splits the input at its first newline: two inputs from one.
inline std::pair<std::string_view, std::string_view> fuzz_split(std::string_view text) {
    auto nl = text.find('\n');
    if (nl == std::string_view::npos)
        return {text, {}};
    return {text.substr(0, nl), text.substr(nl + 1)};
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size);
