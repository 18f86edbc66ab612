// The Unicode character properties the text helpers need, and lower case.
// Linux asks ICU; a build without ICU answers from ranges taken out of ICU
// beforehand and lower-cases through the system.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::text {

// The White_Space property.
bool is_white_space(char32_t c);

// Not a control, format, unassigned, surrogate, private-use, line or
// paragraph separator character.
bool is_printable(char32_t c);

// The Grapheme_Extend property (combining marks, the zero-width non-joiner...).
bool is_grapheme_extend(char32_t c);

// The Unicode full lower-case mapping with its context rules (a final sigma
// becomes ς), without any language's tailoring. Invalid UTF-8 turns into U+FFFD.
std::string lower_case(std::string_view utf8);

}  // namespace zelvo::text
