// The build's panel start address and the "address on the panel host" test that
// start-up, the gate and the window commands share.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::shell {

// The https address of this build's panel, from the panel object the build links.
std::string_view panel_start_address();

// True when `address` parses, its scheme is exactly "https", it has a host and
// that host equals the panel start address's host. Port, path, query and
// fragment are not compared.
bool on_panel_host(std::string_view address);

}  // namespace zelvo::shell
