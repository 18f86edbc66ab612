#include "webview/origin.h"

#include <cctype>

#include "base/url.h"

namespace zelvo::webview {

namespace {

bool is_alpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool valid_port(std::string_view port) {
    if (port.empty() || port.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : port) {
        if (!is_digit(c))
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 65535;
}

bool valid_host(std::string_view host) {
    if (host.empty())
        return false;
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']')
            return false;
        for (char c : host.substr(1, host.size() - 2))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
                return false;
        return true;
    }
    for (char c : host)
        if (!is_alpha(c) && !is_digit(c) && c != '-' && c != '.' && c != '_')
            return false;
    return true;
}

}  // namespace

bool is_valid_origin(std::string_view origin) {
    auto sep = origin.find("://");
    if (sep == std::string_view::npos || sep == 0)
        return false;
    auto scheme = origin.substr(0, sep);
    if (!is_alpha(scheme.front()))
        return false;
    for (char c : scheme)
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.')
            return false;
    auto rest = origin.substr(sep + 3);
    std::string_view host = rest, port;
    auto close = rest.rfind(']');
    auto colon = rest.rfind(':');
    if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (!valid_port(port))
            return false;
    }
    if (!valid_host(host))
        return false;
    // The URL parser adds what the shape check cannot see: IPv4 ranges, IDNA.
    return url::parse(origin).has_value();
}

}  // namespace zelvo::webview
