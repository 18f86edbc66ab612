// Text helpers of the shared sign-in.
#pragma once

#include <string_view>

namespace zelvo::signin {

// Trims Unicode White_Space at both ends of UTF-8 text.
std::string_view trim_space(std::string_view text);

}  // namespace zelvo::signin
