// Splitting a child program's output into lines.
#pragma once

#include <string_view>
#include <vector>

namespace zelvo::security_suite {

// At line feeds; a carriage return before one is dropped.
inline std::vector<std::string_view> output_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace zelvo::security_suite
