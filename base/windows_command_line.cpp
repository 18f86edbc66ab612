/*
 * Builds the command line in UTF-8: windows_command_line() quotes the program and passes each
 * argument through quote_windows_argument(), which holds back a run of backslashes until the next
 * character shows whether they must be doubled.
 */
#include "base/windows_command_line.h"

namespace zelvo::process {

std::string quote_windows_argument(std::string_view item) {
    bool const wrap = item.empty() || item.find_first_of(" \t\n\v") != std::string_view::npos;
    std::string out;
    if (wrap)
        out += '"';
    std::size_t backslashes = 0;
    for (char c : item) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Two backslashes before a quote become five: four for the pair and one to escape the
        // quote.
        if (c == '"')
            out.append(backslashes * 2 + 1, '\\');
        else
            out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // Only a closing quote gives trailing backslashes a meaning.
    out.append(wrap ? backslashes * 2 : backslashes, '\\');
    if (wrap)
        out += '"';
    return out;
}

std::string windows_command_line(std::string_view program, std::span<std::string const> args) {
    std::string line = "\"";
    line += program;
    line += '"';
    for (auto const& a : args) {
        line += ' ';
        line += quote_windows_argument(a);
    }
    return line;
}

}  // namespace zelvo::process
