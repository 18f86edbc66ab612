#include "platform/windows_command_line.h"

namespace zelvo::platform {

std::string quote_windows_argument(std::string_view arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(arg);
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count double only before a quote, whether the
        // argument's own or the closing one.
        if (c == '"')
            out.append(backslashes * 2 + 1, '\\');
        else
            out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string windows_command_line(std::span<std::string const> args) {
    std::string out;
    for (auto const& a : args) {
        if (!out.empty())
            out += ' ';
        out += quote_windows_argument(a);
    }
    return out;
}

}  // namespace zelvo::platform
