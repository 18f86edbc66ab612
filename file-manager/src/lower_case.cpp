/*
 * Lowercases UTF-8 by way of ICU's UTF-16 strings, with the root locale so that the system's
 * language changes nothing.
 */
#include "file-manager/src/lower_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace zelvo::file_manager {

std::string lower_case(std::string_view utf8) {
    auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    std::string out;
    text.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

}  // namespace zelvo::file_manager
