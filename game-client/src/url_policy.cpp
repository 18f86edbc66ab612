/*
 * Passes an address through scheme and port, host, credentials and fragment, then path, and
 * answers with the first check that refuses it. An allowed loopback address skips the first two
 * checks but not the others.
 */
#include "game-client/src/url_policy.h"

#include "base/text.h"

namespace zelvo::game {
namespace {

bool host_listed(std::string const& host, std::vector<std::string> const& hosts) {
    for (auto const& allowed : hosts) {
        if (host == allowed)
            return true;
        // A subdomain needs the dot: "evilzelvo.test" is not under "zelvo.test".
        if (host.size() > allowed.size() && host.ends_with(allowed) && host[host.size() - allowed.size() - 1] == '.')
            return true;
    }
    return false;
}

}  // namespace

Result<void> check_download_url(UrlPolicy const& policy, url::Url const& address) {
    // The comparison in host_listed is exact, so the host is lowered to match the policy's
    // lower-case entries; a missing host becomes an empty string.
    std::string const host = text::ascii_lower(address.host.value_or(""));
    bool const loopback =
        policy.allow_loopback && address.scheme == "http" && (host == "127.0.0.1" || host == "localhost");
    if (!loopback) {
        // The parser drops a written default port, so only another port remains here.
        if (address.scheme != "https" || (address.port && *address.port != 443))
            return fail("url-refused", "only plain https addresses are allowed: " + address.href());
        if (!host_listed(host, policy.hosts))
            return fail("url-refused", "host not allowed: " + host);
    }
    if (address.has_credentials() || address.fragment)
        return fail("url-refused", "an address may not carry credentials or a fragment");
    std::string const path = address.pathname();
    for (auto const& prefix : policy.path_prefixes) {
        if (!path.starts_with(prefix))
            continue;
        // A matching prefix is not enough: "/downloads/../secret" starts with "/downloads/" but
        // leads out of it. The break goes straight to the refusal, so no later prefix can let the
        // path in.
        if (path.find("/../") != std::string::npos)
            break;
        return {};
    }
    return fail("url-refused", "path not allowed: " + path);
}

}  // namespace zelvo::game
