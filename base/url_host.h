// Internals of the URL parser shared by its files: percent-encode sets and host parsing.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace zelvo::url::detail {

enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo, component };

// Whether byte `c` (a code point below 0x80, or any byte of a longer UTF-8 sequence) is in `set`.
bool in_encode_set(unsigned char c, EncodeSet set);

// Appends `c`, percent-encoded when it is in `set`.
inline void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
    if (!in_encode_set(c, set)) {
        out.push_back(static_cast<char>(c));
        return;
    }
    constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
}

Result<std::string> parse_host(std::string_view input, bool is_opaque);

std::string percent_decode(std::string_view input);

// Replaces ill-formed UTF-8 with U+FFFD, one per maximal subpart.
std::string to_valid_utf8(std::string_view input);

}  // namespace zelvo::url::detail
