#include "base/glob.h"

#include <gtest/gtest.h>

namespace zelvo::glob {
namespace {

constexpr struct {
    char const* pattern;
    char const* label;
    bool want;
} kMatchCases[] = {
    {"main", "main", true},
    {"main", "Main", false},
    {"main", "main-2", false},
    {"main", "mai", false},
    {"main", "", false},
    {"zelvo-battle-*", "zelvo-battle-", true},
    {"zelvo-battle-*", "zelvo-battle-3", true},
    {"zelvo-battle-*", "zelvo-battle", false},
    {"zelvo-battle-*", "x-zelvo-battle-3", false},
    {"private-*", "private-a/b", true},
    {"*", "", true},
    {"a*b*c", "abc", true},
    {"a*b*c", "axxbyybc", true},
    {"a*b*c", "axxbyybcd", false},
    {"*-*-*", "a--", true},
    {"?", "a", true},
    {"?", "", false},
    {"?", "ab", false},
    {"?", "\xC3\xA9", true},  // one character, two bytes
    {"w-?", "w-\xC3\xA9", true},
    {"w-[abc]", "w-b", true},
    {"w-[abc]", "w-d", false},
    {"w-[a-z]", "w-q", true},
    {"w-[a-z]", "w-Q", false},
    {"w-[a-z0-9]", "w-7", true},
    {"w-[!a-z]", "w-Q", true},
    {"w-[!a-z]", "w-q", false},
    {"w-[!a-z]", "w-", false},
    {"[]]", "]", true},
    {"[!]]", "]", false},
    {"[a-]", "-", true},
    {"a/b", "a\\b", true},
    {"a\\b", "a/b", true},
    {"a[/]b", "a\\b", true},
    {"a[!/]b", "a\\b", false},
    {"a/*", "a\\x", true},
    {"a.b", "aXb", false},  // no other character is special
    {"(a)", "(a)", true},
};

TEST(Glob, MatchesWholeLabel) {
    for (auto const& c : kMatchCases) {
        SCOPED_TRACE(std::string(c.pattern) + " vs " + c.label);
        auto glob = Glob::compile(c.pattern);
        ASSERT_TRUE(glob) << glob.error().message;
        EXPECT_EQ(glob->matches(c.label), c.want);
        EXPECT_EQ(glob->text(), c.pattern);
    }
}

TEST(Glob, RefusesMalformedPatterns) {
    for (char const* pattern : {"w-[abc", "[", "[!", "[]", "w-[z-a]"}) {
        SCOPED_TRACE(pattern);
        auto glob = Glob::compile(pattern);
        ASSERT_FALSE(glob);
        EXPECT_EQ(glob.error().code, "glob");
    }
}

TEST(Glob, ManyStarsWithoutTheTail) {
    auto glob = Glob::compile("*a*a*a*a*a*a*a*a*a*a*a*a*b");
    ASSERT_TRUE(glob);
    EXPECT_FALSE(glob->matches(std::string(200, 'a')));
}

}  // namespace
}  // namespace zelvo::glob
