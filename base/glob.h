// Window-label globs: `*`, `?`, bracket sets and ranges (`[!...]` negates),
// `/` and `\` the same character, case-sensitive, matched against the whole label.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zelvo::glob {

class Glob {
public:
    // Fails with code "glob" on a malformed pattern (an unclosed bracket).
    static Result<Glob> compile(std::string_view pattern);

    bool matches(std::string_view label) const;
    std::string const& text() const { return text_; }

private:
    struct Token;
    std::string text_;
    std::vector<std::string> tokens_;  // implementation detail, free to change
};

}  // namespace zelvo::glob
