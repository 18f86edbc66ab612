// The page's game launch command.
#pragma once

#include "src/shell/command.h"

namespace zelvo::shell {

// Arguments, then the caller policy, then the launch; answers {"pid": n}.
Answer zelvo_game_launch_command(Call& call);

}  // namespace zelvo::shell
