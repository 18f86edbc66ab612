// Test helper: fake programs that note each finished run in a log file, so a
// test can wait for a detached run to have recorded all of its arguments.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/kit/kit.h"

namespace zelvo::shell::testing {

inline test::FakeBehaviour logging_runs(std::filesystem::path const& log, int exit_code = 0) {
    return {.exit_code = exit_code, .script = "echo run >> '" + log.string() + "'"};
}

inline std::size_t finished_runs(std::filesystem::path const& log) {
    std::ifstream in(log);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
        ++n;
    return n;
}

// True once `count` runs have finished; gives up after ten seconds.
inline bool wait_for_runs(std::filesystem::path const& log, std::size_t count) {
    for (int i = 0; i < 1000 && finished_runs(log) < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return finished_runs(log) >= count;
}

}  // namespace zelvo::shell::testing
