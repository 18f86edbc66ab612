// The properties from ranges that the build machine's ICU wrote out
// (tools/unicode_ranges), for a build without ICU.
#include "base/unicode_class.h"

#include <algorithm>
#include <iterator>

namespace zelvo::text {
namespace {

struct CodePointRange {
    char32_t first, last;
};

#include "base/unicode_ranges.inc"

template <std::size_t N>
bool in(CodePointRange const (&ranges)[N], char32_t c) {
    auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                               [](char32_t v, CodePointRange const& r) { return v < r.first; });
    return it != std::begin(ranges) && c <= std::prev(it)->last;
}

}  // namespace

bool is_white_space(char32_t c) { return in(kWhiteSpace, c); }
bool is_printable(char32_t c) { return !in(kNotPrintable, c); }
bool is_grapheme_extend(char32_t c) { return in(kGraphemeExtend, c); }

}  // namespace zelvo::text
