// Paths from and to our UTF-8 texts. std::filesystem::path(std::string)
// reads the bytes in the ANSI code page on Windows; char8_t text is UTF-8
// on every system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zelvo {

inline std::filesystem::path utf8_path(std::string_view utf8) {
    return std::filesystem::path(std::u8string_view(reinterpret_cast<char8_t const*>(utf8.data()), utf8.size()));
}

// Unpaired surrogates in a Windows name come out as U+FFFD.
inline std::string path_utf8(std::filesystem::path const& path) {
    std::u8string text = path.u8string();
    return std::string(reinterpret_cast<char const*>(text.data()), text.size());
}

}  // namespace zelvo
