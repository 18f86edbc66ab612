#include "context/semver.h"

#include <charconv>

namespace zelvo::context {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric part: digits only, no leading zero unless it is "0".
bool read_number(std::string_view part, std::uint64_t& out) {
    if (part.empty() || (part.size() > 1 && part[0] == '0'))
        return false;
    for (char c : part)
        if (!is_digit(c))
            return false;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
    return ec == std::errc() && end == part.data() + part.size();
}

// Dot-separated, non-empty identifiers; in a pre-release a numeric one has no leading zero.
bool valid_identifiers(std::string_view text, bool numeric_rule) {
    if (text.empty())
        return false;
    std::size_t start = 0;
    while (true) {
        auto dot = text.find('.', start);
        auto ident = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (ident.empty())
            return false;
        bool all_digits = true;
        for (char c : ident) {
            if (!is_ident_char(c))
                return false;
            all_digits = all_digits && is_digit(c);
        }
        if (numeric_rule && all_digits && ident.size() > 1 && ident[0] == '0')
            return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

}  // namespace

Result<SemanticVersion> parse_semver(std::string_view text) {
    auto bad = [&] { return fail("semver", "invalid semantic version: " + std::string(text)); };
    SemanticVersion v;
    std::string_view rest = text;
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        v.build = std::string(rest.substr(plus + 1));
        if (!valid_identifiers(v.build, false))
            return bad();
        rest = rest.substr(0, plus);
    }
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        v.pre_release = std::string(rest.substr(dash + 1));
        if (!valid_identifiers(v.pre_release, true))
            return bad();
        rest = rest.substr(0, dash);
    }
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        auto dot = rest.find('.');
        bool last = i == 2;
        if (last != (dot == std::string_view::npos))
            return bad();
        if (!read_number(rest.substr(0, dot), *parts[i]))
            return bad();
        rest = last ? std::string_view() : rest.substr(dot + 1);
    }
    return v;
}

}  // namespace zelvo::context
