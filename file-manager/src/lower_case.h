// Names compared without regard to letter case.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::file_manager {

// The Unicode full lower-case mapping with its context rules (a final sigma
// becomes ς), without any language's tailoring. Invalid UTF-8 turns into U+FFFD.
std::string lower_case(std::string_view utf8);

}  // namespace zelvo::file_manager
