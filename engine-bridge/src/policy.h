// Which page may use the game commands: signed in, https, the panel's host
// and port, under the panel's path.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url.h"

namespace zelvo::engine_bridge {

// Further allowed path prefixes, separated by ','.
inline constexpr char const EXTRA_GAME_PATH_PREFIXES[] = "";

struct PanelOrigin {
    std::string scheme;  // "https"
    std::string host;    // ASCII lower case
    std::uint16_t port = 0;      // as written in the panel address, 0 when none
    bool explicit_port = false;  // a port is written and it is not 443
    std::vector<std::string> path_prefixes;  // normalised, distinct, never empty

    bool operator==(PanelOrigin const&) const = default;
};

// Trimmed, trailing slashes removed; nothing when not a usable prefix.
std::optional<std::string> normalize_path_prefix(std::string_view candidate);

// The allowed origin from a panel start address; ("no-panel", ...) when the
// address gives none.
Result<PanelOrigin> panel_origin(std::string_view panel_address, std::string_view extra_prefixes);

// Whether a page at `page` matches the origin (scheme, host, port, path).
bool page_allowed(PanelOrigin const& origin, url::Url const& page);

// The policy itself, from its inputs: the gate flag's value, the panel
// address, the extra prefixes and the calling window's address as text (or
// the framework's failure to read it).
Result<PanelOrigin> check_game_caller(bool gate_open, std::string_view panel_address, std::string_view extra_prefixes,
                                      Result<std::string> const& window_address);

// What every game command calls: the build's panel address and prefixes, one
// load of the shell's gate flag. The label is not checked here; the access
// table decides which windows may call at all.
Result<PanelOrigin> check_game_caller(std::atomic<bool> const& gate_open, std::string_view window_label,
                                      Result<std::string> const& window_address);

}  // namespace zelvo::engine_bridge
