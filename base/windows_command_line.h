// The single command-line text a Windows program receives, built so that the
// C runtime's argument splitting gives back exactly the items we passed. Pure,
// so it is tested on every OS; the Windows runner converts it to UTF-16.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zelvo::process {

// One item: as it is when it needs nothing; else in double quotes, with the
// backslashes before a quote (or before the closing quote) doubled and every
// inner quote escaped. An empty item is "".
std::string quote_windows_argument(std::string_view item);

// The program (always quoted, a path holds no quote) and then each item
// quoted as above, separated by single spaces.
std::string windows_command_line(std::string_view program, std::span<std::string const> args);

}  // namespace zelvo::process
