#pragma once

#include "terminal/src/sessions.h"

namespace zelvo::terminal {

// TerminalState and TerminalSlot (terminal/src/sessions.h) are registered only
// in the terminal build.
inline constexpr char kPanelNeedle[] = "app/terminal";

}  // namespace zelvo::terminal
