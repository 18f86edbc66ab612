// Joining an argument list into one Windows command line that the C runtime's
// parser (and CommandLineToArgvW) splits back into the same items.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zelvo::platform {

std::string quote_windows_argument(std::string_view arg);

// The items quoted and joined with single spaces.
std::string windows_command_line(std::span<std::string const> args);

}  // namespace zelvo::platform
