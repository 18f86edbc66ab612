// Paths from and to our UTF-8 texts. std::filesystem::path(std::string)
// reads the bytes in the ANSI code page on Windows; char8_t text is UTF-8
// on every system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zelvo {

inline std::filesystem::path utf8_path(std::string_view utf8) {
    return std::filesystem::path(std::u8string_view(reinterpret_cast<char8_t const*>(utf8.data()), utf8.size()));
}

// UTF-16 units (a Windows name) as UTF-8, an unpaired surrogate as U+FFFD.
template <class Unit>
std::string utf16_to_utf8(std::basic_string_view<Unit> text) {
    static_assert(sizeof(Unit) == 2, "UTF-16 units");
    std::string out;
    out.reserve(text.size());
    auto put = [&out](std::uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t const unit = static_cast<std::uint16_t>(text[i]);
        bool const lead = unit >= 0xD800 && unit <= 0xDBFF;
        bool const trail = unit >= 0xDC00 && unit <= 0xDFFF;
        if (lead && i + 1 < text.size()) {
            std::uint32_t const next = static_cast<std::uint16_t>(text[i + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                put(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        put(lead || trail ? 0xFFFD : unit);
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
