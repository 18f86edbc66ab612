#include "src/shell/panel_address.h"

#include "base/url.h"
#include "config/build_settings.h"

namespace zelvo::shell {

std::string_view panel_start_address() { return build::panel_start_address(); }

bool on_panel_host(std::string_view address) {
    auto panel = url::parse(panel_start_address());
    auto candidate = url::parse(address);
    if (!panel || !candidate)
        return false;
    return candidate->scheme == "https" && candidate->host && panel->host && *candidate->host == *panel->host;
}

}  // namespace zelvo::shell
