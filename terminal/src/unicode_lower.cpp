#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "terminal/src/shells.h"

namespace zelvo::terminal {

std::string unicode_lower(std::string_view utf8) {
    auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    std::string out;
    text.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

}  // namespace zelvo::terminal
