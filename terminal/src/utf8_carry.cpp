#include "terminal/src/utf8_carry.h"

#include "base/text.h"

namespace zelvo::terminal {
namespace {

// The length of the sequence a lead byte starts, and the bounds of its second
// byte (which rule out overlong forms, surrogates and values past U+10FFFF);
// 0 for a byte that cannot start one.
struct Lead {
    std::size_t length = 0;
    unsigned char lower = 0x80, upper = 0xBF;
};

Lead lead_of(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF)
        return {2};
    if (b >= 0xE0 && b <= 0xEF)
        return {3, static_cast<unsigned char>(b == 0xE0 ? 0xA0 : 0x80), static_cast<unsigned char>(b == 0xED ? 0x9F : 0xBF)};
    if (b >= 0xF0 && b <= 0xF4)
        return {4, static_cast<unsigned char>(b == 0xF0 ? 0x90 : 0x80), static_cast<unsigned char>(b == 0xF4 ? 0x8F : 0xBF)};
    return {};
}

}  // namespace

std::size_t utf8_ready_length(std::string_view bytes) {
    std::size_t const n = bytes.size();
    // A cut sequence is a lead byte within the last three, followed only by
    // the continuation bytes it allows, fewer than it needs.
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        std::size_t const start = n - back;
        auto const b = static_cast<unsigned char>(bytes[start]);
        if ((b & 0xC0) == 0x80)
            continue;  // a continuation byte: its lead is further back
        Lead const lead = lead_of(b);
        if (lead.length <= back)
            return n;  // ASCII, an invalid byte, or a sequence that is complete
        for (std::size_t k = 1; k < back; ++k) {
            auto const c = static_cast<unsigned char>(bytes[start + k]);
            unsigned char const lower = k == 1 ? lead.lower : 0x80, upper = k == 1 ? lead.upper : 0xBF;
            if (c < lower || c > upper)
                return n;  // already ill-formed: no later byte can mend it
        }
        return start;
    }
    return n;
}

std::string Utf8Carry::push(std::string_view read) {
    carry_.append(read);
    std::size_t const ready = utf8_ready_length(carry_);
    std::string out = text::decode_utf8_lossy(std::string_view(carry_).substr(0, ready));
    carry_.erase(0, ready);
    return out;
}

}  // namespace zelvo::terminal
