/*
 * Compiles a URL pattern with `*` wildcards into one stored pattern per URL component, then tests
 * parsed addresses against them. Compiling rejects unsupported syntax first, splits the text into
 * scheme, authority, path, query and fragment, and brings each into the form the URL parser
 * serialises. Matching can then compare plain text component by component, and every component
 * must agree. A stored "*" accepts anything, whereas an empty stored port accepts only an address
 * without an explicit port.
 */
#include "base/url_pattern.h"

#include <charconv>

#include "base/url_host.h"

namespace zelvo::url_pattern {
namespace {

using url::detail::EncodeSet;

std::unexpected<Error> refuse(std::string_view pattern, std::string_view why) {
    return fail("url-pattern", "unsupported URL pattern \"" + std::string(pattern) + "\": " + std::string(why));
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// `*` matches any run of characters, also none; everything else only itself.
bool wildcard_match(std::string_view pattern, std::string_view text) {
    // Greedy matching that remembers only the latest star. On a mismatch that star takes one more
    // character and matching resumes behind it: with "*ab" against "aab" the first try fails at
    // the second 'a', the star then absorbs one 'a', and "ab" matches.
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, star_t = 0;
    while (t < text.size()) {
        // The star has to be tested before the literal comparison, because the text may itself
        // contain '*', which would otherwise use up the wildcard as an ordinary character.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_t = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++star_t;
        } else {
            return false;
        }
    }
    // With the text used up, leftover stars match nothing; any other leftover character means
    // failure.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Percent-encodes the literal parts of a path, query or fragment pattern the way
// the URL parser encodes an address, so that both compare as serialised.
std::string canonical_part(std::string_view part, EncodeSet set) {
    std::string out;
    out.reserve(part.size());
    for (char ch : part) {
        if (ch == '*') {
            // Runs of stars collapse to one. That changes no match, and it lets a component made
            // only of stars equal "*", the value `matches` tests for.
            if (out.empty() || out.back() != '*')
                out.push_back('*');
        } else {
            url::detail::append_encoded(out, static_cast<unsigned char>(ch), set);
        }
    }
    return out;
}

}  // namespace

Result<UrlPattern> UrlPattern::compile(std::string_view pattern) {
    // Regular-expression groups, named groups, group braces, escapes and modifiers
    // are pattern syntax this matcher does not implement.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '(' || c == ')' || c == '{' || c == '}' || c == '\\' || c == '+')
            return refuse(pattern, "groups, escapes and modifiers are not supported");
        if (c == '?' && i > 0 && pattern[i - 1] == '*')
            return refuse(pattern, "modifiers are not supported");
    }

    UrlPattern result;
    result.text_ = std::string(pattern);

    auto colon = pattern.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return refuse(pattern, "no scheme");
    std::string_view scheme = pattern.substr(0, colon);
    if (scheme != "*") {
        if (!is_ascii_alpha(scheme[0]))
            return refuse(pattern, "bad scheme");
        for (char c : scheme) {
            if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.')
                return refuse(pattern, "bad scheme");
            result.scheme_.push_back(ascii_lower(c));
        }
    } else {
        // Assigning a one-character literal here trips GCC 12's false -Wrestrict
        // at -O3 (GCC bug 105329); assigning the character does not.
        result.scheme_.assign(1, '*');
    }
    std::string_view rest = pattern.substr(colon + 1);
    if (!rest.starts_with("//"))
        return refuse(pattern, "no host");
    rest.remove_prefix(2);

    // The authority has to be cut off first, so that a ':' or '@' in the path or query is not
    // mistaken for part of it.
    auto authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
    if (authority.find('@') != std::string_view::npos)
        return refuse(pattern, "user names and passwords are not supported");
    if (authority.find('[') != std::string_view::npos)
        return refuse(pattern, "IPv6 hosts are not supported");

    auto port_colon = authority.find(':');
    std::string_view host = authority.substr(0, port_colon);
    if (host.empty())
        return refuse(pattern, "empty host");
    // A wildcard host cannot go through the host parser, so it is limited to a few ASCII
    // characters and only lower-cased. The dot is literal: "*.example.com" matches
    // "a.b.example.com" but not "example.com".
    if (host.find('*') != std::string_view::npos) {
        for (char c : host) {
            if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '-' && c != '.' && c != '*' && c != '_')
                return refuse(pattern, "a host with `*` may hold only letters, digits, '-', '_' and '.'");
            if (c != '*' || result.host_.empty() || result.host_.back() != '*')
                result.host_.push_back(ascii_lower(c));
        }
    } else {
        auto canonical = url::parse_host(host);
        if (!canonical)
            return refuse(pattern, canonical.error().message);
        result.host_ = std::move(*canonical);
    }

    // A host without a port matches only the scheme's default port.
    if (port_colon != std::string_view::npos) {
        std::string_view port = authority.substr(port_colon + 1);
        if (port == "*") {
            result.port_.assign(1, '*');  // GCC bug 105329, as for the scheme
        } else if (!port.empty()) {
            unsigned value = 0;
            auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
            // from_chars stops at the first non-digit, so the end check is what refuses "80x".
            if (ec != std::errc{} || end != port.data() + port.size() || value > 65535)
                return refuse(pattern, "invalid port");
            if (url::default_port(result.scheme_) != value)
                result.port_ = std::to_string(value);
        }
    }

    std::string_view path = rest.substr(0, rest.find_first_of("?#"));
    rest.remove_prefix(path.size());
    std::string_view query, hash;
    if (rest.starts_with('?')) {
        auto hash_at = rest.find('#');
        // The text starts after the '?', hence one less than the position of '#': in "?a=1#f" that
        // is 4, giving the three characters "a=1".
        query = rest.substr(1, hash_at == std::string_view::npos ? std::string_view::npos : hash_at - 1);
        rest = hash_at == std::string_view::npos ? std::string_view{} : rest.substr(hash_at);
    }
    if (rest.starts_with('#'))
        hash = rest.substr(1);
    // A colon anywhere in these parts is refused, even in the middle of a segment such as "/a:b".
    if (path.find(':') != std::string_view::npos || query.find(':') != std::string_view::npos ||
        hash.find(':') != std::string_view::npos)
        return refuse(pattern, "named groups are not supported");

    bool special = result.scheme_ == "http" || result.scheme_ == "https" || result.scheme_ == "ws" ||
                   result.scheme_ == "wss" || result.scheme_ == "ftp" || result.scheme_ == "file";
    // A missing path and a bare "/" both mean every path, not just the root. An omitted query or
    // fragment likewise accepts any value.
    result.pathname_ = (path.empty() || path == "/") ? "*" : canonical_part(path, EncodeSet::path);
    // The sets differ in the apostrophe, which is encoded as %27 for special schemes and kept for
    // the others.
    result.search_ = query.empty() ? "*"
                                   : canonical_part(query, special ? EncodeSet::special_query : EncodeSet::query);
    result.hash_ = hash.empty() ? "*" : canonical_part(hash, EncodeSet::fragment);
    return result;
}

bool UrlPattern::matches(url::Url const& address) const {
    if (scheme_ != "*" && address.scheme != scheme_)
        return false;
    // An address without a host is compared as empty text, which only the host pattern "*"
    // accepts, because `compile` refuses an empty host.
    if (!wildcard_match(host_, address.host ? std::string_view(*address.host) : std::string_view{}))
        return false;
    if (port_ != "*") {
        if (port_.empty() ? address.port.has_value() : address.port_text() != port_)
            return false;
    }
    if (pathname_ != "*" && !wildcard_match(pathname_, address.pathname()))
        return false;
    // The query is compared without its '?', just as `compile` stored it. Absent and empty queries
    // look the same here, and so do fragments below.
    if (search_ != "*" && !wildcard_match(search_, address.query.value_or(std::string{})))
        return false;
    if (hash_ != "*" && !wildcard_match(hash_, address.fragment.value_or(std::string{})))
        return false;
    return true;
}

}  // namespace zelvo::url_pattern
