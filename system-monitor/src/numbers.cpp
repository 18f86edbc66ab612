/*
 * Parses a whole text as a double, giving nullopt for anything left over.
 */
#include "system-monitor/src/numbers.h"

#include <charconv>

#include "base/text.h"

namespace zelvo::system_monitor {

std::optional<double> parse_f64(std::string_view text) {
    text = text::trim(text);
    // std::from_chars accepts '-' but no '+', so one is cut here; "++1" is still refused.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

}  // namespace zelvo::system_monitor
