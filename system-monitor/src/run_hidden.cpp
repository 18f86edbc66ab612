/*
 * Hands the program and its arguments to the base process runner with a one-minute limit.
 */
#include "system-monitor/src/run_hidden.h"

#include <chrono>

#include "base/process.h"

namespace zelvo::system_monitor {

std::string run_hidden(std::string program, std::vector<std::string> args) {
    return process::run_hidden(std::move(program), std::move(args), std::chrono::minutes(1));
}

}  // namespace zelvo::system_monitor
