// Which addresses the game client may download from.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "base/url.h"

namespace zelvo::game {

struct UrlPolicy {
    std::vector<std::string> hosts;          // lower case; subdomains of each are allowed too
    std::vector<std::string> path_prefixes;  // "/downloads/"
    bool allow_loopback = false;             // plain http on 127.0.0.1 or localhost
};

// Nothing when `address` may be fetched, else a "url-refused" error.
Result<void> check_download_url(UrlPolicy const& policy, url::Url const& address);

}  // namespace zelvo::game
