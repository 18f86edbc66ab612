#include "src/shell/startup.h"

#include <cstdlib>

#include "base/text.h"
#include "platform/known_folders.h"
#include "platform/user_interface.h"
#include "src/shell/panel_address.h"

namespace zelvo::shell {

EnvLookup process_env() { return platform::process_environment(); }

std::string choose_start_address(std::span<std::string const> args) {
    if (args.size() >= 2 && on_panel_host(args[1]))
        return args[1];
    return std::string(panel_start_address());
}

bool ui_language_is_persian(EnvLookup const& env) { return platform::ui_language_is_persian(env); }

std::string product_display_name(EnvLookup const& env) {
    return ui_language_is_persian(env) ? kPersianDisplayName : kEnglishDisplayName;
}

std::string product_display_name() { return product_display_name(process_env()); }

std::string splash_language_script(std::string_view language) {
    return "window.__ZV_LANG=" + text::quoted_literal(language) + ";";
}

std::string panel_script(std::string_view start_address, std::string_view language, std::string_view bridge) {
    std::string script = "window.__ZV_PANEL_URL=" + text::quoted_literal(start_address) + ";\n";
    script += "window.__ZV_BOOT_LANG=" + text::quoted_literal(language) + ";\n";
    script += "window.__ZV_SHELL_GATE=true;\n";
    script += bridge;
    return script;
}

std::string wall_prefix_script(std::string_view display_name, std::string_view wall) {
    return "window.__ZV_GATE_TITLE=" + text::quoted_literal(display_name) + ";\n" + std::string(wall);
}

void set_webkit_defaults() {
    for (char const* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"})
        ::setenv(name, "1", /*overwrite=*/0);
}

}  // namespace zelvo::shell
