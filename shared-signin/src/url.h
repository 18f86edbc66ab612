// The hand-off address that signs a webview in by a one-time ticket.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::signin {

// "https://" and the panel host of this build.
std::string panel_origin();

// Every UTF-8 byte but ASCII letters, digits and "-._~" as %XX (upper case).
std::string percent_encode(std::string_view text);

// The path, query and fragment of an address, always one leading "/".
std::string next_path(std::string_view address);

std::string session_url(std::string_view origin, std::string_view ticket, std::string_view next);
std::string session_url(std::string_view ticket, std::string_view next);

}  // namespace zelvo::signin
