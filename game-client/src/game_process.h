// Starting the game as a child of its own, on whichever system we run on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace zelvo::game::platform {

struct GameStart {
    std::filesystem::path program;
    std::vector<std::string> args;  // after the program itself
    std::filesystem::path working_dir;
    std::vector<std::string> environment;  // the whole block, "NAME=value"
};

// A started game. Dropping it never ends the game: the game outlives both the
// handle and the shell.
class GameProcess {
public:
    virtual ~GameProcess() = default;
    virtual std::uint32_t pid() const = 0;
    // Blocks until the game has ended; a failed wait returns at once.
    virtual void wait() = 0;
};

// Standard streams on the null device, a process group of its own, no console.
// The error message is the system's text for the failed start.
Result<std::unique_ptr<GameProcess>> start_game_process(GameStart const& start);

// This process's environment as "NAME=value" entries.
std::vector<std::string> current_environment();

}  // namespace zelvo::game::platform
