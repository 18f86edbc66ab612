#pragma once

#include <optional>
#include <string_view>

namespace zelvo::system_monitor {

// A decimal floating-point number with optional sign, fraction and exponent,
// or the words for infinity and not-a-number, between Unicode white space.
std::optional<double> parse_f64(std::string_view text);

}  // namespace zelvo::system_monitor
