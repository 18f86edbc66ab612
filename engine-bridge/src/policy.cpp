#include "engine-bridge/src/policy.h"

#include "base/text.h"
#include "config/build_settings.h"

namespace zelvo::engine_bridge {
namespace {

std::unexpected<Error> no_panel() { return fail("no-panel", "game client: no panel address"); }

// Decimal 0 to 65535, one optional leading '+', nothing else.
std::optional<std::uint16_t> parse_port(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535)
            return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

bool is_host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

void add_prefix(std::vector<std::string>& prefixes, std::string_view candidate) {
    auto normal = normalize_path_prefix(candidate);
    if (!normal)
        return;
    for (auto const& p : prefixes)
        if (p == *normal)
            return;
    prefixes.push_back(std::move(*normal));
}

}  // namespace

std::optional<std::string> normalize_path_prefix(std::string_view candidate) {
    std::string_view s = text::trim(candidate);
    while (!s.empty() && s.back() == '/')
        s.remove_suffix(1);
    if (s.empty() || s.front() != '/')
        return std::nullopt;
    if (s.find("..") != std::string_view::npos)
        return std::nullopt;
    if (s.find_first_of("?#* ") != std::string_view::npos)
        return std::nullopt;
    return std::string(s);
}

Result<PanelOrigin> panel_origin(std::string_view panel_address, std::string_view extra_prefixes) {
    std::string_view address = text::trim(panel_address);
    constexpr std::string_view kScheme = "https://";
    if (address.size() < kScheme.size() || !address.starts_with(kScheme))
        return no_panel();
    std::string_view rest = address.substr(kScheme.size());
    std::size_t const authority_end = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, authority_end);
    std::string_view tail = rest.substr(authority_end);
    if (authority.empty() || authority.find('@') != std::string_view::npos)
        return no_panel();

    std::string_view host = authority;
    std::uint16_t port = 0;
    bool port_written = false;
    if (std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        auto parsed = parse_port(authority.substr(colon + 1));
        if (!parsed)
            return no_panel();
        port = *parsed;
        port_written = true;
        host = authority.substr(0, colon);
    }
    if (host.empty())
        return no_panel();
    for (char c : host)
        if (!is_host_char(c))
            return no_panel();

    std::vector<std::string> prefixes;
    add_prefix(prefixes, tail.substr(0, std::min(tail.find_first_of("?#"), tail.size())));
    std::string_view extra = extra_prefixes;
    while (true) {
        std::size_t comma = extra.find(',');
        add_prefix(prefixes, extra.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        extra.remove_prefix(comma + 1);
    }
    if (prefixes.empty())
        return no_panel();

    return PanelOrigin{"https", text::ascii_lower(host), port, port_written && port != 443, std::move(prefixes)};
}

bool page_allowed(PanelOrigin const& origin, url::Url const& page) {
    if (page.scheme != "https")
        return false;
    if (!text::ascii_iequals(page.host.value_or(""), origin.host))
        return false;
    bool const page_explicit = page.port && *page.port != 443;
    if (origin.explicit_port != page_explicit)
        return false;
    if (page_explicit && *page.port != origin.port)
        return false;
    std::string const path = page.pathname();
    if (path.find("..") != std::string::npos)
        return false;
    for (auto const& prefix : origin.path_prefixes) {
        if (path == prefix || (path.starts_with(prefix) && path[prefix.size()] == '/'))
            return true;
    }
    return false;
}

Result<PanelOrigin> check_game_caller(bool gate_open, std::string_view panel_address, std::string_view extra_prefixes,
                                      Result<std::string> const& window_address) {
    if (!gate_open)
        return fail("sign-in", "game client: sign in first");
    auto origin = panel_origin(panel_address, extra_prefixes);
    if (!origin)
        return origin;
    if (!window_address)
        return fail("window", window_address.error().message);
    auto page = url::parse(*window_address);
    if (!page)
        return fail("window", "the window's address is not a URL: " + page.error().message);
    if (!page_allowed(*origin, *page))
        return fail("not-allowed", "game client: this page may not call it");
    return origin;
}

Result<PanelOrigin> check_game_caller(std::atomic<bool> const& gate_open, std::string_view /*window_label*/,
                                      Result<std::string> const& window_address) {
    return check_game_caller(gate_open.load(), build::panel_start_address(), EXTRA_GAME_PATH_PREFIXES, window_address);
}

}  // namespace zelvo::engine_bridge
