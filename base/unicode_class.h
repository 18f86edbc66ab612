// The three Unicode character properties the text helpers need. Linux asks
// ICU; a build without ICU answers from ranges taken out of ICU beforehand.
#pragma once

namespace zelvo::text {

// The White_Space property.
bool is_white_space(char32_t c);

// Not a control, format, unassigned, surrogate, private-use, line or
// paragraph separator character.
bool is_printable(char32_t c);

// The Grapheme_Extend property (combining marks, the zero-width non-joiner...).
bool is_grapheme_extend(char32_t c);

}  // namespace zelvo::text
