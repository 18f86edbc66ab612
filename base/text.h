// Text helpers: lossy UTF-8, Unicode white space, byte-order marks, and the
// quoted literal with which text values are written into page scripts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvo::text {

// Appends code point `c` as UTF-8; a surrogate or one past U+10FFFF becomes U+FFFD.
void append_utf8(std::string& out, char32_t c);

// Decodes bytes as UTF-8, putting one U+FFFD in place of each maximal
// subpart of an ill-formed sequence.
std::string decode_utf8_lossy(std::string_view bytes);

// Without leading and trailing characters of the Unicode White_Space property.
std::string_view trim(std::string_view utf8);

// The pieces between runs of White_Space characters, none empty.
std::vector<std::string_view> split_white_space(std::string_view utf8);

// Without any leading U+FEFF byte-order marks.
std::string_view strip_bom(std::string_view utf8);

// The text between double quotes, safe to place in a script as a string
// literal: backslash and double quote escaped, \t \r \n \0, and every other
// control, non-printable or Grapheme_Extend character as \u{hex}.
std::string quoted_literal(std::string_view utf8);

// ASCII letters lower-cased, every other byte unchanged.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lower(std::string_view text);

// Equal but for the letter case of ASCII letters.
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace zelvo::text
