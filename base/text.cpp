#include "base/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>

namespace zelvo::text {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

void append_utf8(std::string& out, char32_t c) {
    char buf[U8_MAX_LENGTH];
    std::int32_t len = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), len, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
    if (error)
        out += kReplacement;
    else
        out.append(buf, static_cast<std::size_t>(len));
}

namespace {

// Printable means not a control, format, unassigned, surrogate, private-use,
// line or paragraph separator character.
bool printable(UChar32 c) {
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_UNASSIGNED:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
        return false;
    default:
        return true;
    }
}

bool white_space(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // The bounds of the second byte narrow the lead's range so that
        // overlong forms, surrogates and values past U+10FFFF stop early.
        std::size_t need = 0;
        unsigned char lower = 0x80, upper = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            if (b == 0xE0) lower = 0xA0;
            if (b == 0xED) upper = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            if (b == 0xF0) lower = 0x90;
            if (b == 0xF4) upper = 0x8F;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k <= need && i + k < bytes.size(); ++k) {
            auto c = static_cast<unsigned char>(bytes[i + k]);
            if (c < lower || c > upper)
                break;
            lower = 0x80;
            upper = 0xBF;
        }
        if (k == need + 1)
            out.append(bytes.substr(i, k));
        else
            out += kReplacement;  // the maximal subpart ends before byte i + k
        i += k;
    }
    return out;
}

std::string_view trim(std::string_view utf8) {
    auto const* s = reinterpret_cast<std::uint8_t const*>(utf8.data());
    auto const length = static_cast<std::int32_t>(utf8.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !white_space(c))
            break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t prev = end;
        UChar32 c;
        U8_PREV(s, begin, prev, c);
        if (c < 0 || !white_space(c))
            break;
        end = prev;
    }
    return utf8.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::vector<std::string_view> split_white_space(std::string_view utf8) {
    auto const* s = reinterpret_cast<std::uint8_t const*>(utf8.data());
    auto const length = static_cast<std::int32_t>(utf8.size());
    std::vector<std::string_view> pieces;
    std::int32_t i = 0, start = -1;
    while (i < length) {
        std::int32_t next = i;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        bool space = c >= 0 && white_space(c);
        if (space && start >= 0) {
            pieces.push_back(utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
        i = next;
    }
    if (start >= 0)
        pieces.push_back(utf8.substr(static_cast<std::size_t>(start)));
    return pieces;
}

std::string_view strip_bom(std::string_view utf8) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    while (utf8.starts_with(kBom))
        utf8.remove_prefix(kBom.size());
    return utf8;
}

std::string quoted_literal(std::string_view utf8) {
    auto const* s = reinterpret_cast<std::uint8_t const*>(utf8.data());
    auto const length = static_cast<std::int32_t>(utf8.size());
    std::string out = "\"";
    out.reserve(utf8.size() + 2);
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            c = 0xFFFD;
        switch (c) {
        case '\\': out += "\\\\"; continue;
        case '"': out += "\\\""; continue;
        case '\t': out += "\\t"; continue;
        case '\r': out += "\\r"; continue;
        case '\n': out += "\\n"; continue;
        case 0:
            // In a script "\0" then a digit reads as an octal escape.
            if (i < length && s[i] >= '0' && s[i] <= '9')
                out += "\\u{0}";
            else
                out += "\\0";
            continue;
        default:
            break;
        }
        if (!printable(c) || u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
            out += buf;
        } else {
            append_utf8(out, c);
        }
    }
    out += '"';
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return true;
}

}  // namespace zelvo::text
