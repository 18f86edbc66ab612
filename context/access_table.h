// The resolved command access table and the invoke bridge's access check.
//
// The table is immutable once built: nothing writes it after start, and Glob
// and UrlPattern matching are const, so concurrent checks need no lock and
// never wait on one another.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/glob.h"
#include "base/result.h"
#include "base/url.h"
#include "base/url_pattern.h"
#include "context/capability.h"
#include "context/manifest.h"

namespace zelvo::context {

// The origin at which the embedded assets are served, and its scheme.
inline constexpr std::string_view own_origin = "zelvo://localhost";
inline constexpr std::string_view own_scheme = "zelvo";

struct CommandGrant {
    std::optional<url_pattern::UrlPattern> remote;  // none: a local grant
    std::vector<glob::Glob> windows;
    std::vector<glob::Glob> webviews;
    std::optional<std::string> scope_id;

    bool is_local() const { return !remote.has_value(); }
};

// Byte-wise key order; std::less<> lets a check look a key up without copying it.
using GrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct CommandAccessTable {
    GrantMap allowed;
    GrantMap denied;
    std::map<std::string, std::vector<std::string>> command_scopes;
    std::map<std::string, std::vector<std::string>> global_scopes;
};

// What the check knows of the calling page.
struct CallOrigin {
    std::optional<url::Url> remote;  // none: the program's own origin

    static CallOrigin local() { return {}; }
    bool is_local() const { return !remote.has_value(); }
};

// A command's key: the bare name for the program's own commands, else "<manifest>|<command>".
std::string command_key(std::string_view manifest, std::string_view command);

// Expands each capability's permissions through the manifests and gives every
// allowed (or denied) command one grant per origin of the capability, compiling
// each grant's globs and pattern anew. Fails on an unknown permission or a
// glob or pattern that does not compile.
Result<CommandAccessTable> resolve_access_table(std::vector<AccessCapability> const& capabilities,
                                                ManifestMap const& manifests);

// Where a platform's webview serves the program's own pages: on our scheme
// alone (WebKitGTK), or also on http(s)://<own scheme>.localhost, a host the
// Windows webview answers itself. Elsewhere that host is loopback, where any
// local process can serve it, so it must not pass for ours.
enum class OwnPages { SchemeOnly, SchemeAndLocalhost };
extern OwnPages const platform_own_pages;  // context/linux/ or context/windows/

// Local for the pages `own` names; else remote.
CallOrigin classify_origin(url::Url const& origin, OwnPages own = platform_own_pages);

// The grants that pass for this call, in table order, or none when refused.
std::optional<std::vector<CommandGrant const*>> check_access(CommandAccessTable const& table,
                                                             std::string_view key,
                                                             std::string_view window_label,
                                                             std::string_view webview_label,
                                                             CallOrigin const& origin);

std::string refusal_text(std::string_view key);

// For the invoke bridge, which has the calling document's origin as text:
// answers the text to reject the call with, or none when the call may go on.
std::optional<std::string> access_refusal(CommandAccessTable const& table, std::string_view key,
                                          std::string_view window_label, std::string_view webview_label,
                                          std::string_view origin_text);

}  // namespace zelvo::context
