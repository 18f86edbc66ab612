// The tool families switch on only in a build whose panel start address names
// their panel ("app/terminal", ...).
#pragma once

#include <string>
#include <string_view>

#include "config/build_settings.h"
#include "src/shell/command.h"

namespace zelvo::shell {

// A case-sensitive search anywhere in the address, query included.
inline bool panel_names(std::string_view needle) {
    return build::panel_start_address().find(needle) != std::string_view::npos;
}

inline Result<void> require_family(std::string_view needle, std::string_view refusal) {
    if (panel_names(needle))
        return {};
    return fail("refused", std::string(refusal));
}

}  // namespace zelvo::shell
