// Host parsing: IPv6, IPv4 in all its numeric forms, domains through IDNA, opaque hosts.
#include "base/url_host.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "base/idna.h"
#include "base/text.h"
#include "base/url.h"

namespace zelvo::url {
namespace detail {
namespace {

Error url_error(char const* message) { return Error{"url", message}; }

// Takes an int so that the -1 parse_ipv6 reads at the end of its input, or a negative char from a
// byte above 0x7F, simply falls outside the range.
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(int c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hex_value(int c) {
    // The caller must have checked the digit with is_ascii_hex first. Setting bit 0x20 folds
    // letters to lower case, so 'F' becomes 'f' and gives 5 + 10 = 15.
    if (c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

bool is_forbidden_host(unsigned char c) {
    switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
        return true;
    default:
        return false;
    }
}

// Applied to a domain after percent-decoding, so a '%' still present here is a literal one:
// "a%25b" decodes to "a%b" and is refused. Opaque hosts use the narrower set above, which lets
// their escapes through.
bool is_forbidden_domain(unsigned char c) {
    return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

}  // namespace

std::string to_valid_utf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        auto b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // Stays 0 for a byte that cannot start a sequence, such as a stray continuation byte,
        // 0xC0, 0xC1 or anything above 0xF4; such a byte is replaced on its own.
        int needed = 0;
        unsigned char lower = 0x80, upper = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            needed = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            needed = 2;
            // The second byte has a narrower range after four lead bytes: 0xE0 and 0xF0 would
            // otherwise admit overlong forms, 0xED surrogates, and 0xF4 values past U+10FFFF.
            if (b == 0xE0) lower = 0xA0;
            if (b == 0xED) upper = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            needed = 3;
            if (b == 0xF0) lower = 0x90;
            if (b == 0xF4) upper = 0x8F;
        }
        std::size_t j = i + 1;
        bool ok = needed > 0;
        for (int k = 0; ok && k < needed; ++k, ++j) {
            if (j >= in.size()) { ok = false; break; }
            auto t = static_cast<unsigned char>(in[j]);
            if (t < lower || t > upper) { ok = false; break; }
            // Only the second byte is restricted; later ones take the full continuation range.
            lower = 0x80;
            upper = 0xBF;
        }
        if (ok) {
            out.append(in.substr(i, j - i));
        } else {
            out.append("\xEF\xBF\xBD");
        }
        // On failure j rests on the byte that broke the sequence, which is then read afresh. E2 82
        // 41 therefore gives one U+FFFD followed by 'A', and the 'A' is not swallowed.
        i = j;
    }
    return out;
}

namespace {

// The IPv4 number parser; nullopt on failure. Values past 2^32 saturate, which
// every caller rejects anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
    if (s.empty())
        return std::nullopt;
    int radix = 10;
    // The hexadecimal prefix has to be tested before the octal one, since both begin with '0'. A
    // lone "0" stays decimal, and "0x" leaves no digits and counts as 0.
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        radix = 16;
        s.remove_prefix(2);
    } else if (s.size() >= 2 && s[0] == '0') {
        radix = 8;
        s.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (char ch : s) {
        int d;
        if (radix == 16 && is_ascii_hex(ch))
            d = hex_value(ch);
        else if (radix == 10 && is_ascii_digit(ch))
            d = ch - '0';
        else if (radix == 8 && ch >= '0' && ch <= '7')
            d = ch - '0';
        else
            return std::nullopt;
        value = value * radix + d;
        // Clamping at each digit keeps the next multiplication by at most 16 within 64 bits,
        // however long the input, while the value stays above the largest limit parse_ipv4
        // applies, 2^32.
        if (value > (std::uint64_t{1} << 40))
            value = std::uint64_t{1} << 40;
    }
    return value;
}

// Decides whether a domain must be an IPv4 address, from its last label alone and ignoring one
// trailing dot. All-digit labels count even when they are not valid numbers: "a.09" returns true,
// so parse_ipv4 rejects it instead of it passing as a name.
bool ends_in_a_number(std::string_view s) {
    if (!s.empty() && s.back() == '.') {
        s.remove_suffix(1);
        if (s.empty())
            return false;
    }
    auto dot = s.rfind('.');
    std::string_view last = dot == std::string_view::npos ? s : s.substr(dot + 1);
    if (last.empty())
        return false;
    bool all_digits = true;
    for (char ch : last)
        all_digits = all_digits && is_ascii_digit(ch);
    return all_digits || parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view s) {
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    if (!s.empty() && s.back() == '.' && s.size() > 1)
        s.remove_suffix(1);
    std::size_t start = 0;
    while (true) {
        auto dot = s.find('.', start);
        auto part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Tested before the store, so a fifth part fails instead of writing past the array.
        if (count == 4)
            return std::unexpected(url_error("invalid IPv4 address"));
        auto n = parse_ipv4_number(part);
        if (!n)
            return std::unexpected(url_error("invalid IPv4 address"));
        numbers[count++] = *n;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    for (std::size_t i = 0; i + 1 < count; ++i)
        if (numbers[i] > 255)
            return std::unexpected(url_error("invalid IPv4 address"));
    // The last number fills all the bytes the earlier ones leave: below 2^32 when alone, 2^24
    // after one part, 2^16 after two, 2^8 after three.
    if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count))))
        return std::unexpected(url_error("invalid IPv4 address"));
    // For "0x7f.1" the numbers are 127 and 1, so the address is 1 + (127 << 24), written as
    // 127.0.0.1.
    std::uint64_t address = numbers[count - 1];
    for (std::size_t i = 0; i + 1 < count; ++i)
        address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift)
            out.push_back('.');
    }
    return out;
}

// Takes the text between the brackets and returns the address with brackets. Pieces are filled
// from the left, `compress` remembers the index just after a "::", and the pieces behind it are
// moved to the end once all input is read.
Result<std::string> parse_ipv6(std::string_view s) {
    auto bad = [] { return std::unexpected(url_error("invalid IPv6 address")); };
    std::array<std::uint16_t, 8> address{};
    int piece = 0;
    int compress = -1;
    std::size_t p = 0;
    // Reading past the end gives -1, which matches no character test, so the lookahead below needs
    // no bounds checks of its own.
    auto at = [&](std::size_t i) -> int { return i < s.size() ? static_cast<unsigned char>(s[i]) : -1; };
    if (at(p) == ':') {
        if (at(p + 1) != ':')
            return bad();
        p += 2;
        // The "::" itself takes up one zero piece, here and in the loop, so it stands for at least
        // one.
        compress = ++piece;
    }
    while (at(p) != -1) {
        if (piece == 8)
            return bad();
        if (at(p) == ':') {
            // A second "::" would leave the lengths of the two gaps ambiguous.
            if (compress != -1)
                return bad();
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && is_ascii_hex(at(p))) {
            value = value * 16 + hex_value(at(p));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0)
                return bad();
            // The digits just read as hexadecimal were the first decimal number of an embedded
            // IPv4 address, so step back and read them again in base 10.
            p -= length;
            // The IPv4 tail fills two pieces, so it can start at piece 6 at the latest.
            if (piece > 6)
                return bad();
            int numbers_seen = 0;
            while (at(p) != -1) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return bad();
                }
                if (!is_ascii_digit(at(p)))
                    return bad();
                while (is_ascii_digit(at(p))) {
                    int number = at(p) - '0';
                    if (ipv4_piece == -1)
                        ipv4_piece = number;
                    else if (ipv4_piece == 0)
                        return bad();
                    else
                        ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255)
                        return bad();
                    ++p;
                }
                // Two decimal numbers share a piece: 1 and then 2 give 0x0102. That is why `piece`
                // advances only after the second and the fourth.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece;
            }
            if (numbers_seen != 4)
                return bad();
            break;
        }
        // Consumes a single separator, which may not end the input: "1:" fails. In "1::" the
        // second colon is left for the top of the loop, which records the compression.
        if (at(p) == ':') {
            ++p;
            if (at(p) == -1)
                return bad();
        } else if (at(p) != -1) {
            return bad();
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress != -1) {
        // Moves the pieces after the "::" to the end and the zeros into the gap. For "::1", piece
        // is 2 and compress is 1, so one swap puts address[1] into address[7].
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return bad();
    }

    // Serialise, compressing the first longest run of two or more zero pieces.
    int best = -1, best_len = 1;
    for (int i = 0; i < 8;) {
        if (address[i] != 0) { ++i; continue; }
        int j = i;
        while (j < 8 && address[j] == 0) ++j;
        // With best_len starting at 1 a single zero piece is never compressed, and the strict
        // comparison keeps the first of two equally long runs.
        if (j - i > best_len) { best = i; best_len = j - i; }
        i = j;
    }
    std::string out = "[";
    constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        if (i == best) {
            // Past the start, the piece before the run has already written its own colon, so one
            // more completes the "::".
            out += i == 0 ? "::" : ":";
            i += best_len - 1;
            continue;
        }
        unsigned v = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            unsigned d = (v >> shift) & 0xF;
            // Drops leading zeros, but the last digit is written even for a zero piece: 0x00a0
            // gives "a0" and 0 gives "0".
            if (d || started || shift == 0) {
                out.push_back(kHex[d]);
                started = true;
            }
        }
        if (i != 7)
            out.push_back(':');
    }
    out.push_back(']');
    return out;
}

// No decoding, lower-casing or IPv4 detection happens here. Existing escapes stay as written,
// non-ASCII bytes are encoded, and an empty host is accepted.
Result<std::string> parse_opaque_host(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c != '%' && is_forbidden_host(c))
            return std::unexpected(url_error("invalid host character"));
        append_encoded(out, c, EncodeSet::c0_control);
    }
    return out;
}

}  // namespace

bool in_encode_set(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E)
        return true;
    // The larger sets build on the smaller ones, so a character added to `query` also reaches
    // special_query, path, userinfo and component. '%' belongs to `component` alone: there "%20"
    // becomes "%2520", while the other sets keep it.
    switch (set) {
    case EncodeSet::c0_control:
        return false;
    case EncodeSet::fragment:
        return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::query:
        return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::special_query:
        return in_encode_set(c, EncodeSet::query) || c == '\'';
    case EncodeSet::path:
        return in_encode_set(c, EncodeSet::query) || c == '?' || c == '^' || c == '`' || c == '{' ||
               c == '}';
    case EncodeSet::userinfo:
        return in_encode_set(c, EncodeSet::path) || c == '/' || c == ':' || c == ';' || c == '=' ||
               c == '@' || (c >= '[' && c <= '^') || c == '|';
    case EncodeSet::component:
        return in_encode_set(c, EncodeSet::userinfo) || (c >= '$' && c <= '&') || c == '+' ||
               c == ',';
    }
    return true;
}

std::string percent_decode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // A '%' without two hexadecimal digits after it is copied unchanged. Decoded output is not
        // scanned again, so "%2541" gives "%41", not "A".
        if (in[i] == '%' && i + 2 < in.size() && is_ascii_hex(in[i + 1]) && is_ascii_hex(in[i + 2])) {
            out.push_back(static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2])));
            i += 2;
        } else {
            out.push_back(in[i]);
        }
    }
    return out;
}

namespace {

// A label that claims to be Punycode must be checked by ToASCII even when the
// whole domain is ASCII: "xn--", "xn--a" or "xn--ls8h=" are not valid names.
bool has_ace_label(std::string_view domain) {
    for (std::size_t start = 0; start <= domain.size();) {
        auto dot = domain.find('.', start);
        auto label = domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
            label[3] == '-')
            return true;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return false;
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
    bool ascii = true;
    for (char ch : domain)
        ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
    std::string result;
    // The mapping runs for non-ASCII input and for ASCII input with an "xn--" label; other names
    // skip it.
    if (ascii && !has_ace_label(domain)) {
        result.assign(domain);
        for (char& ch : result)
            ch = text::ascii_lower(ch);
    } else {
        // Percent-decoding can yield arbitrary bytes, so they are made well-formed before the
        // mapping sees them.
        auto mapped = uts46_to_ascii(to_valid_utf8(domain));
        if (!mapped)
            return std::unexpected(url_error("invalid international domain name"));
        result = std::move(*mapped);
    }
    if (result.empty())
        return std::unexpected(url_error("invalid international domain name"));
    // Must follow decoding and mapping, as both can produce delimiters: "a%2Fb" arrives here as
    // "a/b" and is refused.
    for (char ch : result)
        if (is_forbidden_domain(static_cast<unsigned char>(ch)))
            return std::unexpected(url_error("invalid domain character"));
    return result;
}

Result<std::string> parse_host(std::string_view input, bool is_opaque) {
    // Brackets are handled before the opaque case, so IPv6 hosts are parsed alike for all schemes.
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']')
            return std::unexpected(url_error("invalid IPv6 address"));
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    if (is_opaque)
        return parse_opaque_host(input);
    if (input.empty())
        return std::unexpected(url_error("empty host"));
    auto ascii = domain_to_ascii(percent_decode(input));
    if (!ascii)
        return ascii;
    if (ends_in_a_number(*ascii))
        return parse_ipv4(*ascii);
    return ascii;
}

}  // namespace detail

Result<std::string> domain_to_ascii(std::string_view domain) { return detail::domain_to_ascii(domain); }

Result<std::string> parse_host(std::string_view input) { return detail::parse_host(input, false); }

}  // namespace url
