#include "base/windows_command_line.h"

#include "base/os_text.h"

namespace zelvo::process {

std::string quote_windows_argument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

Result<std::string> windows_command_line(std::string_view program, std::span<std::string const> args) {
    if (program.find('"') != std::string_view::npos)
        return fail("invalid-argument", invalid_argument_text());
    std::string line;
    if (program.empty() || program.find_first_of(" \t") != std::string_view::npos)
        line = "\"" + std::string(program) + "\"";
    else
        line = std::string(program);
    for (auto const& arg : args) {
        line += ' ';
        line += quote_windows_argument(arg);
    }
    return line;
}

}  // namespace zelvo::process
