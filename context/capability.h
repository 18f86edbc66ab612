// Capabilities: which permissions reach pages of which origins in which windows.
// Read from the JSON under config/capabilities/, with the build's hosts filled in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zelvo::context {

struct AccessCapability {
    std::string identifier;
    bool local = false;                    // pages of the program's own origin
    std::vector<std::string> remote_urls;  // URL patterns, in order
    std::vector<std::string> windows;      // window-label globs, in order
    std::vector<std::string> webviews;     // webview-label globs, in order
    std::vector<std::string> permissions;  // permission or set identifiers, in order
};

// The hosts that "{panel_host}", "{globe_panel_host}" and "{maker_domain}" stand for.
struct CapabilityHosts {
    std::string panel_host;
    std::string globe_panel_host;
    std::string maker_domain;
};

CapabilityHosts build_hosts();

Result<AccessCapability> parse_capability(std::string_view json_text, CapabilityHosts const& hosts);

// The compiled-in capabilities in the order they resolve: panel-default,
// panel-games, then the capability of the family whose build this is, if any.
Result<std::vector<AccessCapability>> load_capabilities(CapabilityHosts const& hosts,
                                                        std::string_view panel_address);

}  // namespace zelvo::context
