#pragma once

#include "webview/app.h"

namespace zelvo::shell {

// The tool families' shared states, each only in the build whose panel address
// names its family.
void register_family_states(webview::App& app);

}  // namespace zelvo::shell
