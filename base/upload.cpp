#include "base/upload.h"

#include <array>
#include <cstdint>

#include "base/text.h"

namespace zelvo::upload {
namespace {

bool kept(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

constexpr std::int8_t kSkip = -2;
constexpr std::int8_t kBad = -1;

constexpr std::array<std::int8_t, 256> make_table() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t)
        v = kBad;
    for (int i = 0; i < 26; ++i) {
        t['A' + i] = static_cast<std::int8_t>(i);
        t['a' + i] = static_cast<std::int8_t>(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        t['0' + i] = static_cast<std::int8_t>(52 + i);
    t['+'] = 62;
    t['/'] = 63;
    for (unsigned char c : {'\t', '\n', '\r', ' '})
        t[c] = kSkip;
    return t;
}
constexpr auto kTable = make_table();

}  // namespace

Result<std::string> check_installer_name(std::string_view name) {
    auto slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    std::string cleaned;
    for (char c : name)
        if (kept(c))
            cleaned += c;
    auto first = cleaned.find_first_not_of('.');
    if (first == std::string::npos)
        cleaned.clear();
    else
        cleaned = cleaned.substr(first, cleaned.find_last_not_of('.') - first + 1);
    if (cleaned.empty() || cleaned.size() > 128)
        return fail("bad-installer-name", "bad installer name");
    std::string lower = text::ascii_lower(cleaned);
    for (std::string_view kind : {".exe", ".msi", ".appimage", ".deb"})
        if (lower.ends_with(kind))
            return cleaned;
    return fail("unsupported-installer-kind", "unsupported installer kind");
}

Result<std::string> decode_base64_lenient(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint16_t accumulator = 0;
    unsigned pending = 0;
    for (char ch : text) {
        if (ch == '=')
            break;
        std::int8_t v = kTable[static_cast<unsigned char>(ch)];
        if (v == kSkip)
            continue;
        if (v == kBad)
            return fail("bad-base64", "bad base64");
        accumulator = static_cast<std::uint16_t>((accumulator << 6) | static_cast<unsigned>(v));
        if (pending < 2) {
            pending = 6;
        } else {
            pending -= 2;
            out += static_cast<char>((accumulator >> pending) & 0xFF);
        }
    }
    return out;
}

}  // namespace zelvo::upload
