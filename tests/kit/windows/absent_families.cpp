// Only for the Windows test build, never part of the program: the sign-in's
// and the game client's commands need libcurl (the sign-in's transport, the
// game's downloads) and OpenSSL (the game's hashing), which have no MinGW
// build on this machine. Their families list no commands here, so the
// dispatcher's table holds every other family and a page's call to one of
// theirs is answered as an unknown command.
#include "src/shell/command.h"

namespace zelvo::shell {

std::span<CommandEntry const> signin_commands() { return {}; }
std::span<CommandEntry const> game_commands() { return {}; }

}  // namespace zelvo::shell
