// Start-up decisions that need no window: the start address, the display name,
// the page language and the scripts injected into the two first windows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/shell/page_language.h"

namespace zelvo::shell {

using EnvLookup = std::function<std::optional<std::string>(char const* name)>;
EnvLookup process_env();

// The first argument after the program when it is an https address on the
// panel host, exactly as typed; else the panel start address.
std::string choose_start_address(std::span<std::string const> args);

// Persian when the user's first UI language is Persian
// (platform::ui_language_is_persian), else English.
bool ui_language_is_persian(EnvLookup const& env);
std::string product_display_name(EnvLookup const& env);
std::string product_display_name();

inline constexpr char kPersianDisplayName[] = "\u0628\u0627\u0632\u06cc\u200c\u0647\u0627";
inline constexpr char kEnglishDisplayName[] = "Games";

std::string splash_language_script(std::string_view language);
std::string panel_script(std::string_view start_address, std::string_view language, std::string_view bridge);
std::string wall_prefix_script(std::string_view display_name, std::string_view wall);

// Both WEBKIT_* switches, set to "1" only when absent.
void set_webkit_defaults();

}  // namespace zelvo::shell
