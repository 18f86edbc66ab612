#pragma once

#include <string>
#include <vector>

namespace zelvo::system_monitor {

// Standard output of a run without a console window, untrimmed; "" when the
// program cannot start. A run still going after a minute is ended.
std::string run_hidden(std::string program, std::vector<std::string> args);

}  // namespace zelvo::system_monitor
