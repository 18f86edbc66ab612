#include "shared-signin/src/text.h"

#include <cstdint>

namespace zelvo::signin {
namespace {

bool is_white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point starting at i and its length; 0 length for a broken sequence.
std::pair<std::uint32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size())
        return {0, 0};
    std::uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return {cp, n};
}

}  // namespace

std::string_view trim_space(std::string_view s) {
    for (;;) {
        if (s.empty())
            return s;
        auto [cp, n] = decode_at(s, 0);
        if (n == 0 || !is_white_space(cp))
            break;
        s.remove_prefix(n);
    }
    for (;;) {
        if (s.empty())
            return s;
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4)
            --start;
        auto [cp, n] = decode_at(s, start);
        if (n == 0 || start + n != s.size() || !is_white_space(cp))
            break;
        s.remove_suffix(n);
    }
    return s;
}

}  // namespace zelvo::signin
