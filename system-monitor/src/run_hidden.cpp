#include "system-monitor/src/run_hidden.h"

#include <chrono>

#include "base/process.h"

namespace zelvo::system_monitor {

std::string run_hidden(std::string program, std::vector<std::string> args) {
    process::Command c{.program = std::move(program), .args = std::move(args)};
    c.out = process::Stream::Capture;
    c.err = process::Stream::Discard;
    c.hidden = true;
    auto outcome = process::run(c, std::chrono::minutes(1));
    return outcome ? outcome->out : std::string();
}

}  // namespace zelvo::system_monitor
