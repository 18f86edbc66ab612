// The one command line that Windows hands a child: the program and each
// argument quoted so that the child's C runtime (CommandLineToArgvW rules)
// splits it back into exactly the arguments given. Pure, so it is tested on
// every OS; the Windows runner converts the result to UTF-16.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zelvo::process {

// One argument: as it is when it has no space, tab, line feed, vertical tab or
// double quote and is not empty; else between double quotes, each quote
// escaped and the backslashes before a quote or the closing quote doubled.
std::string quote_windows_argument(std::string_view argument);

// The program goes first, quoted when it has a space or tab; the child reads
// it up to the next quote without escapes, so a program holding a double
// quote fails with code "invalid-argument".
Result<std::string> windows_command_line(std::string_view program, std::span<std::string const> args);

}  // namespace zelvo::process
