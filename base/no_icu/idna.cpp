// Domain to ASCII without Unicode data, for a build without ICU: exact for
// domains of ASCII letters, digits and punctuation, which UTS #46 only
// lower-cases (no bidi or joiner rule applies to them). A domain with any
// other character, or a label in punycode ("xn--", which would need decoding
// to check), is refused rather than guessed at.
#include "base/idna.h"

#include "base/text.h"

namespace zelvo::url::detail {

std::optional<std::string> uts46_to_ascii(std::string const& domain) {
    for (unsigned char c : domain)
        if (c >= 0x80)
            return std::nullopt;
    std::string out = text::ascii_lower(domain);
    for (std::size_t start = 0; start <= out.size();) {
        auto dot = out.find('.', start);
        if (dot == std::string::npos)
            dot = out.size();
        if (std::string_view(out).substr(start, dot - start).starts_with("xn--"))
            return std::nullopt;
        start = dot + 1;
    }
    return out;
}

}  // namespace zelvo::url::detail
