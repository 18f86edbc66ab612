// The setup step: turns the freshly built application into the running shell.
#pragma once

#include <string>

#include "base/result.h"
#include "webview/app.h"

namespace zelvo::shell {

struct SetupInputs {
    std::string display_name;
    std::string start_address;  // as start-up chose it, for the life of the process
};

Result<void> setup_shell(webview::App& app, SetupInputs const& inputs);

}  // namespace zelvo::shell
