// The word that marks the platform's own programs, in Latin or Persian letters.
#pragma once

#include <string>
#include <string_view>

#include "base/unicode_class.h"

namespace zelvo::dorvan {

// Letter case ignored, with full Unicode case mapping.
inline bool holds_maker_word(std::string_view text) {
    std::string const lower = text::lower_case(text);
    return lower.find("zelvo") != std::string::npos || lower.find("\u0632\u0644\u0648\u0648") != std::string::npos;
}

}  // namespace zelvo::dorvan
