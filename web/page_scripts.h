// The shell's page scripts, compiled in. Start-up puts its prefix of global
// assignments in front of each before injecting it.
#pragma once

#include <string_view>

namespace zelvo::web {

std::string_view bridge_script();  // every panel window
std::string_view wall_script();    // the main panel window only

}  // namespace zelvo::web
