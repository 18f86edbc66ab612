// The properties from ranges that the build machine's ICU wrote out
// (tools/unicode_ranges), for a build without ICU.
#include "base/unicode_class.h"

#include <windows.h>

#include <algorithm>
#include <iterator>

#include "base/windows/utf16.h"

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

// The system's own mapping (LCMapStringEx, invariant locale) maps one code
// unit to one, and so differs from ICU's full mapping only for the few
// letters that grow.
std::string lower_case(std::string_view utf8) {
    std::wstring text = win::wide(utf8);
    if (text.empty())
        return {};
    int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.data(), static_cast<int>(text.size()), nullptr,
                          0, nullptr, nullptr, 0);
    if (n <= 0)
        return std::string(utf8);
    std::wstring lower(static_cast<std::size_t>(n), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.data(), static_cast<int>(text.size()), lower.data(), n,
                  nullptr, nullptr, 0);
    return win::narrow(lower);
}

}  // namespace zelvo::text
