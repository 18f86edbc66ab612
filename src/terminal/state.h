#pragma once

#include <cstdint>

#include "base/guarded.h"

namespace zelvo::terminal {

// The terminal sessions; registered only in the terminal build.
struct TerminalState {
    std::uint32_t next_id = 0;
};
using TerminalSlot = Guarded<TerminalState>;

inline constexpr char kPanelNeedle[] = "app/terminal";

}  // namespace zelvo::terminal
