/*
 * Encodes, repairs, trims, splits and quotes UTF-8 that may be ill-formed, and compares text
 * without regard to ASCII case. Trimming, splitting, lossy decoding and quoting step through the
 * bytes with decode_at and advance by the length it returns, which is at least 1, so they end on
 * any input. An ill-formed sequence counts as one unit that is not white space. The functions that
 * return views point into the caller's bytes, which must outlive them.
 */
#include "base/text.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "base/unicode_class.h"

namespace zelvo::text {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// One step of UTF-8 decoding from `i`: the code point and the length of its
// sequence, or -1 and the length of the maximal ill-formed subpart.
struct Step {
    std::int32_t c;
    std::size_t length;
};

// The index must be inside the text, since the first byte is read unchecked. A broken sequence
// ends before the byte that does not fit: E2 82 followed by "A" gives -1 with length 2, and "A" is
// decoded by the next step.
Step decode_at(std::string_view bytes, std::size_t i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80)
        return {b, 1};
    // The bounds of the second byte narrow the lead's range so that
    // overlong forms, surrogates and values past U+10FFFF stop early.
    std::size_t need = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    std::int32_t c = 0;
    // C0 and C1 could only begin overlong forms, so they fall to the last branch with stray
    // continuation bytes and F5 to FF.
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        c = b & 0x0F;
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        c = b & 0x07;
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
    } else {
        return {-1, 1};
    }
    std::size_t k = 1;
    for (; k <= need && i + k < bytes.size(); ++k) {
        auto t = static_cast<unsigned char>(bytes[i + k]);
        if (t < lower || t > upper)
            break;
        c = (c << 6) | (t & 0x3F);
        // Only the second byte has narrowed bounds; later ones may be anything from 80 to BF.
        lower = 0x80;
        upper = 0xBF;
    }
    // Reached in full only if every continuation byte was present, so text cut off at its end
    // fails like a wrong byte. E2 82 AC arrives here with k at 3 and gives U+20AC.
    if (k == need + 1)
        return {c, k};
    return {-1, k};
}

}  // namespace

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Surrogates have no valid UTF-8 form and would otherwise be written as three ill-formed
        // bytes.
        if (c >= 0xD800 && c <= 0xDFFF) {
            out += kReplacement;
            return;
        }
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += kReplacement;
    }
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    // Only a first guess: one bad byte becomes three, so the result can outgrow the input.
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        Step step = decode_at(bytes, i);
        if (step.c < 0)
            out += kReplacement;
        else
            out.append(bytes.substr(i, step.length));
        i += step.length;
    }
    return out;
}

std::string_view trim(std::string_view utf8) {
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        Step step = decode_at(utf8, begin);
        if (step.c < 0 || !is_white_space(static_cast<char32_t>(step.c)))
            break;
        begin += step.length;
    }
    // The end of the last character that is not white space (an ill-formed
    // sequence counts as such).
    std::size_t end = begin;
    for (std::size_t i = begin; i < utf8.size();) {
        Step step = decode_at(utf8, i);
        i += step.length;
        if (step.c < 0 || !is_white_space(static_cast<char32_t>(step.c)))
            end = i;
    }
    return utf8.substr(begin, end - begin);
}

std::vector<std::string_view> split_white_space(std::string_view utf8) {
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    // Optional because 0 is a valid start. A piece is opened once and closed at the next white
    // space, so runs of spaces give no empty pieces.
    std::optional<std::size_t> start;
    while (i < utf8.size()) {
        Step step = decode_at(utf8, i);
        bool space = step.c >= 0 && is_white_space(static_cast<char32_t>(step.c));
        if (space && start) {
            pieces.push_back(utf8.substr(*start, i - *start));
            start.reset();
        } else if (!space && !start) {
            start = i;
        }
        i += step.length;
    }
    // Text that does not end in white space leaves its last piece open.
    if (start)
        pieces.push_back(utf8.substr(*start));
    return pieces;
}

std::string_view strip_bom(std::string_view utf8) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    // A loop, so repeated marks are all removed.
    while (utf8.starts_with(kBom))
        utf8.remove_prefix(kBom.size());
    return utf8;
}

std::string quoted_literal(std::string_view utf8) {
    std::string out = "\"";
    out.reserve(utf8.size() + 2);
    std::size_t i = 0;
    while (i < utf8.size()) {
        Step step = decode_at(utf8, i);
        i += step.length;
        char32_t c = step.c < 0 ? U'\uFFFD' : static_cast<char32_t>(step.c);
        // Each continue goes on with the outer loop and so skips the printable test below.
        switch (c) {
        case '\\': out += "\\\\"; continue;
        case '"': out += "\\\""; continue;
        case '\t': out += "\\t"; continue;
        case '\r': out += "\\r"; continue;
        case '\n': out += "\\n"; continue;
        // The index has already moved past the NUL, so it names the byte that follows.
        case 0:
            // In a script "\0" then a digit reads as an octal escape.
            if (i < utf8.size() && utf8[i] >= '0' && utf8[i] <= '9')
                out += "\\u{0}";
            else
                out += "\\0";
            continue;
        default:
            break;
        }
        if (!is_printable(c) || is_grapheme_extend(c)) {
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
    // Also keeps the loop below from indexing past the shorter text.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return true;
}

}  // namespace zelvo::text
