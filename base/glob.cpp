#include "base/glob.h"

namespace zelvo::glob {
namespace {

// Decodes one UTF-8 sequence at `i`. A stray byte decodes to a value of its own
// above the Unicode range, so it still only matches itself.
char32_t next_char(std::string_view s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    char32_t const stray = 0x110000 + b;
    std::size_t extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (extra == 0 || b > 0xF4 || i + extra >= s.size()) {
        ++i;
        return stray;
    }
    char32_t c = b & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
        auto t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) {
            ++i;
            return stray;
        }
        c = (c << 6) | (t & 0x3F);
    }
    constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return stray;
    }
    i += extra + 1;
    return c;
}

// `/` and `\` are the same character in labels.
char32_t fold_slash(char32_t c) { return c == U'\\' ? U'/' : c; }

}  // namespace

Result<Glob> Glob::compile(std::string_view pattern) {
    Glob glob;
    glob.text_ = std::string(pattern);
    std::size_t i = 0;
    while (i < pattern.size()) {
        char32_t c = next_char(pattern, i);
        Token token;
        if (c == U'*') {
            token.kind = Token::Kind::any_run;
            // Runs of stars mean the same as one.
            if (!glob.tokens_.empty() && glob.tokens_.back().kind == Token::Kind::any_run)
                continue;
        } else if (c == U'?') {
            token.kind = Token::Kind::any_one;
        } else if (c == U'[') {
            token.kind = Token::Kind::set;
            std::size_t j = i;
            if (j < pattern.size() && pattern[j] == '!') {
                token.negated = true;
                ++j;
            }
            bool closed = false;
            bool first = true;
            while (j < pattern.size()) {
                // A `]` first in the set is a member, not the end.
                if (pattern[j] == ']' && !first) {
                    ++j;
                    closed = true;
                    break;
                }
                first = false;
                char32_t lo = fold_slash(next_char(pattern, j));
                char32_t hi = lo;
                if (j + 1 < pattern.size() && pattern[j] == '-' && pattern[j + 1] != ']') {
                    ++j;
                    hi = fold_slash(next_char(pattern, j));
                    if (hi < lo)
                        return fail("glob", "reversed range in label pattern \"" + glob.text_ + "\"");
                }
                token.ranges.push_back({lo, hi});
            }
            if (!closed)
                return fail("glob", "unclosed bracket in label pattern \"" + glob.text_ + "\"");
            i = j;
        } else {
            token.kind = Token::Kind::literal;
            token.ch = fold_slash(c);
        }
        glob.tokens_.push_back(std::move(token));
    }
    return glob;
}

bool Glob::matches_one(Token const& token, char32_t c) const {
    switch (token.kind) {
    case Token::Kind::literal:
        return token.ch == c;
    case Token::Kind::any_one:
        return true;
    case Token::Kind::set: {
        bool in = false;
        for (auto const& r : token.ranges)
            in = in || (c >= r.first && c <= r.last);
        return in != token.negated;
    }
    case Token::Kind::any_run:
        return false;
    }
    return false;
}

bool Glob::matches(std::string_view label) const {
    std::vector<char32_t> chars;
    chars.reserve(label.size());
    for (std::size_t i = 0; i < label.size();)
        chars.push_back(fold_slash(next_char(label, i)));

    // Greedy match that backtracks only to the latest star: linear in practice.
    std::size_t t = 0, s = 0;
    std::size_t star = tokens_.size(), star_s = 0;
    while (s < chars.size()) {
        if (t < tokens_.size() && tokens_[t].kind == Token::Kind::any_run) {
            star = t++;
            star_s = s;
        } else if (t < tokens_.size() && matches_one(tokens_[t], chars[s])) {
            ++t;
            ++s;
        } else if (star != tokens_.size()) {
            t = star + 1;
            s = ++star_s;
        } else {
            return false;
        }
    }
    while (t < tokens_.size() && tokens_[t].kind == Token::Kind::any_run)
        ++t;
    return t == tokens_.size();
}

}  // namespace zelvo::glob
