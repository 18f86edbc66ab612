#include "src/shell/startup.h"

#include <cstdlib>

#include "base/process.h"
#include "base/text.h"
#include "src/shell/panel_address.h"

namespace zelvo::shell {

EnvLookup process_env() {
    return [](char const* name) -> std::optional<std::string> {
        char const* value = std::getenv(name);
        if (value == nullptr)
            return std::nullopt;
        return std::string(value);
    };
}

std::string choose_start_address(std::span<std::string const> args) {
    if (args.size() >= 2 && on_panel_host(args[1]))
        return args[1];
    return std::string(panel_start_address());
}

bool ui_language_is_persian(EnvLookup const& env) {
    // The first set variable names the languages in order of preference;
    // LANGUAGE may list several ("fa:en"). "C" and "POSIX" name no language.
    for (char const* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = env(name);
        if (!value || value->empty())
            continue;
        std::string first = value->substr(0, value->find(':'));
        if (first.empty() || first == "C" || first == "POSIX" || first.starts_with("C."))
            continue;
        std::string language = text::ascii_lower(first.substr(0, first.find_first_of("_.@-")));
        return language == "fa";
    }
    return false;
}

std::string product_display_name(EnvLookup const& env) {
    return ui_language_is_persian(env) ? kPersianDisplayName : kEnglishDisplayName;
}

std::string product_display_name() { return product_display_name(process_env()); }

std::string page_language_for_id(std::uint32_t language_id) {
    switch (language_id & 0x3ff) {
    case 0x29: return "fa";
    case 0x09: return "en";
    case 0x01: return "ar";
    default: return "";
    }
}

std::optional<std::string> page_language_from_reg_output(std::string_view output) {
    // The last white-space separated word, as an unsigned decimal number.
    auto end = output.find_last_not_of(" \t\r\n\f\v");
    if (end == std::string_view::npos)
        return std::nullopt;
    auto begin = output.find_last_of(" \t\r\n\f\v", end);
    std::string_view word = output.substr(begin == std::string_view::npos ? 0 : begin + 1,
                                          end - (begin == std::string_view::npos ? 0 : begin + 1) + 1);
    if (word.starts_with('+'))
        word.remove_prefix(1);
    if (word.empty() || word.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xffffffffu)
        return std::nullopt;
    return page_language_for_id(static_cast<std::uint32_t>(value));
}

std::vector<std::string> language_key_candidates(std::optional<std::string> const& publisher,
                                                 std::string_view identifier) {
    std::vector<std::string> candidates;
    if (publisher)
        candidates.push_back(*publisher);
    auto first = identifier.find('.');
    if (first != std::string_view::npos) {
        auto rest = identifier.substr(first + 1);
        candidates.emplace_back(rest.substr(0, rest.find('.')));
    }
    return candidates;
}

std::string read_page_language(std::optional<std::string> const& publisher, std::string_view identifier,
                               std::string_view product_name) {
    for (auto const& candidate : language_key_candidates(publisher, identifier)) {
        process::Command reg;
        reg.program = "reg";
        reg.args = {"query", "HKCU\\Software\\" + candidate + "\\" + std::string(product_name), "/v",
                    "Installer Language"};
        reg.hidden = true;
        auto outcome = process::run(reg);
        if (!outcome)
            continue;
        if (auto language = page_language_from_reg_output(outcome->out))
            return *language;
    }
    return "";
}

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
