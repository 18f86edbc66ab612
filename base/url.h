// The WHATWG URL Standard's basic URL parser, for special (http, https, ws, wss,
// ftp, file) and non-special schemes, with relative resolution and serialisation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zelvo::url {

struct Url {
    std::string scheme;  // lower-case, without the ':'
    std::string username;
    std::string password;
    std::optional<std::string> host;  // serialised host: domain, IPv4 dotted, "[v6]", or opaque
    std::optional<std::uint16_t> port;  // none when absent or the scheme's default
    bool opaque_path = false;
    std::vector<std::string> path;  // segments; with opaque_path, one element holding the whole path
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool is_special() const;
    bool has_credentials() const { return !username.empty() || !password.empty(); }

    // Serialisations, as the URL Standard's API attributes give them.
    std::string href() const;
    std::string origin() const;    // "null" for an opaque origin
    std::string protocol() const;  // "https:"
    std::string host_port() const;  // the `host` attribute: hostname[:port]
    std::string hostname() const;
    std::string port_text() const;
    std::string pathname() const;
    std::string search() const;  // "" or "?..."
    std::string hash() const;    // "" or "#..."

    bool operator==(Url const&) const = default;
};

// Parses `input` against an optional base. Failures have code "url" and a short
// lower-case message ("relative URL without a base", "invalid port number",
// "invalid domain character", "empty host", "invalid IPv4 address",
// "invalid IPv6 address", "invalid international domain name", and for the
// opaque host of a non-special scheme "invalid host character"). Ill-formed
// UTF-8 in `input` reads as U+FFFD.
Result<Url> parse(std::string_view input, Url const* base = nullptr);

// domain to ASCII (UTS #46, non-transitional, CheckHyphens off, beStrict off):
// an ASCII domain is only lower-cased; others go through ICU's UTS #46 mapping.
Result<std::string> domain_to_ascii(std::string_view domain);

// The port a special scheme implies (80, 443, 21), or none.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// The serialised host of `input` as the host parser gives it for a special scheme.
Result<std::string> parse_host(std::string_view input);

}  // namespace zelvo::url
