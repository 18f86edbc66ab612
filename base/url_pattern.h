// A URL Pattern matcher for the constructor-string forms that capabilities use:
// "https://host", "https://*.domain", literal parts and `*` wildcards. Any other
// form is refused when compiled.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/url.h"

namespace zelvo::url_pattern {

class UrlPattern {
public:
    // Reads `pattern` as a constructor string. An absent or empty path, or "/",
    // becomes `*`; an absent or empty query or fragment becomes `*`; a pattern
    // that names a host and no port gets the empty port (the scheme's default
    // only). Fails with code "url-pattern" for any form this matcher does not support.
    static Result<UrlPattern> compile(std::string_view pattern);

    bool matches(url::Url const& address) const;
    std::string const& text() const { return text_; }

private:
    std::string text_;
    std::string scheme_;
    std::string host_;      // may contain `*` (any run of characters, dots included)
    std::string port_;      // "" = default port only, "*" = any
    std::string pathname_;  // "*" or a literal
    std::string search_;
    std::string hash_;
};

}  // namespace zelvo::url_pattern
