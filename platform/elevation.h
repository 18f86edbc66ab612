// Starting a program with administrator rights, its path and each argument
// handed to the system as separate items.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "base/result.h"

namespace zelvo::platform {

enum class ElevatedWait {
    UntilEnd,      // until the program has ended; its exit status counts
    UntilStarted,  // until the elevation was granted and the program started
};

// Errors (code, message):
//   "dismissed"      "elevation dismissed"       the prompt was declined or closed
//   "not-authorised" "elevation not authorised"  the user may not elevate
//   "exit"           "exit code 3", "ended by signal 9"
//   "not-found" / "spawn" with the OS error text when nothing could start.
// Linux: pkexec. Windows: the shell's run-as-administrator verb, window hidden.
Result<void> run_elevated(std::filesystem::path const& program, std::span<std::string const> args,
                          ElevatedWait wait);

}  // namespace zelvo::platform
