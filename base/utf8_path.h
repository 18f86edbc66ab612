// Paths from and to our UTF-8 texts. std::filesystem::path(std::string)
// reads the bytes in the ANSI code page on Windows; char8_t text is UTF-8
// on every system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/text.h"

namespace zelvo {

inline std::filesystem::path utf8_path(std::string_view utf8) {
    return std::filesystem::path(std::u8string_view(reinterpret_cast<char8_t const*>(utf8.data()), utf8.size()));
}

// UTF-16 units (a Windows name) as UTF-8, an unpaired surrogate as U+FFFD.
template <class Unit>
std::string utf16_to_utf8(std::basic_string_view<Unit> units) {
    static_assert(sizeof(Unit) == 2, "UTF-16 units");
    auto is_trail = [](std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t const unit = static_cast<std::uint16_t>(units[i]);
        std::uint32_t const next = i + 1 < units.size() ? static_cast<std::uint16_t>(units[i + 1]) : 0;
        if (unit >= 0xD800 && unit <= 0xDBFF && is_trail(next)) {
            text::append_utf8(out, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)));
            ++i;
        } else {
            text::append_utf8(out, static_cast<char32_t>(unit));  // a lone surrogate comes out as U+FFFD
        }
    }
    return out;
}

// Unpaired surrogates in a Windows name come out as U+FFFD (the library's
// own conversion throws on them); elsewhere a name's bytes are kept.
inline std::string path_utf8(std::filesystem::path const& path) {
    if constexpr (sizeof(std::filesystem::path::value_type) == 2) {
        return utf16_to_utf8(std::basic_string_view<std::filesystem::path::value_type>(path.native()));
    } else {
        std::u8string text = path.u8string();
        return std::string(reinterpret_cast<char const*>(text.data()), text.size());
    }
}

}  // namespace zelvo
