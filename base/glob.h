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
    // Fails with code "glob" on a malformed pattern (an unclosed bracket, a
    // reversed range). A `]` first in a set is a member.
    static Result<Glob> compile(std::string_view pattern);

    bool matches(std::string_view label) const;
    std::string const& text() const { return text_; }

private:
    struct Range {
        char32_t first, last;
    };
    struct Token {
        enum class Kind { literal, any_one, any_run, set } kind;
        char32_t ch = 0;       // literal
        bool negated = false;  // set
        std::vector<Range> ranges;
    };
    bool matches_one(Token const& token, char32_t c) const;

    std::string text_;
    std::vector<Token> tokens_;
};

}  // namespace zelvo::glob
