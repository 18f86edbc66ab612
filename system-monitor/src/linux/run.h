// sysmon_run on Linux: the command line split into words without a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/process.h"

namespace zelvo::system_monitor {

// Shell-style words (quotes and backslashes as a shell reads them), but
// nothing is expanded or run by a shell. Fails with the page's text.
Result<std::vector<std::string>> command_words(std::string_view command);

// A lone address or document goes to the desktop's opener; anything else is
// a program and its arguments.
process::Command start_command(std::vector<std::string> words);

}  // namespace zelvo::system_monitor
