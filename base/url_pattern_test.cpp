/*
 * Checks pattern compilation and matching through two tables. For a row of the first, the pattern
 * is compiled, the address goes through url::parse, and the result of matches() is compared with
 * the expected flag, so the two meet only in parsed form. The second table holds constructor
 * strings that compile() must refuse with the code "url-pattern". The rows run in a loop inside
 * one test, with a trace that names the row at fault.
 */
#include "base/url_pattern.h"

#include <gtest/gtest.h>

namespace zelvo::url_pattern {
namespace {

// An address with ":443" matches a pattern without a port because 443 is the https default;
// ":8443" does not. The dot after `*` in "*.zelvo.test" is literal, so "a.b.zelvo.test" matches
// (`*` takes "a.b") while "zelvo.test" and "evilzelvo.test" do not. Credentials in the address
// play no part, and "127.1" in a pattern means 127.0.0.1.
constexpr struct {
    char const* pattern;
    char const* address;
    bool want;
} kMatchCases[] = {
    {"https://panel.zelvo.test", "https://panel.zelvo.test/any/path?q", true},
    {"https://panel.zelvo.test", "https://panel.zelvo.test:443/", true},
    {"https://panel.zelvo.test", "https://panel.zelvo.test", true},
    {"https://panel.zelvo.test", "https://PANEL.Zelvo.test/#frag", true},
    {"https://panel.zelvo.test", "https://user:pw@panel.zelvo.test/", true},
    {"https://panel.zelvo.test", "http://panel.zelvo.test/", false},
    {"https://panel.zelvo.test", "wss://panel.zelvo.test/", false},
    {"https://panel.zelvo.test", "https://panel.zelvo.test:8443/", false},
    {"https://panel.zelvo.test", "https://globe.zelvo.test/", false},
    {"https://panel.zelvo.test", "https://zelvo.test/", false},
    {"https://panel.zelvo.test", "https://panel.zelvo.test.evil.test/", false},
    {"https://panel.zelvo.test", "https://evil.test/panel.zelvo.test", false},
    {"https://PANEL.Zelvo.Test", "https://panel.zelvo.test/", true},
    {"https://*.zelvo.test", "https://a.zelvo.test/", true},
    {"https://*.zelvo.test", "https://a.b.zelvo.test/x?y#z", true},
    {"https://*.zelvo.test", "https://panel.zelvo.test:443/", true},
    {"https://*.zelvo.test", "https://zelvo.test/", false},
    {"https://*.zelvo.test", "https://evilzelvo.test/", false},
    {"https://*.zelvo.test", "https://a.zelvo.test.evil.test/", false},
    {"https://*.zelvo.test", "https://a.zelvo.test:8443/", false},
    {"https://*.zelvo.test", "http://a.zelvo.test/", false},
    {"https://*.Zelvo.test", "https://a.zelvo.test/", true},
    {"https://panel.zelvo.test:8443", "https://panel.zelvo.test:8443/", true},
    {"https://panel.zelvo.test:8443", "https://panel.zelvo.test/", false},
    {"https://panel.zelvo.test:443", "https://panel.zelvo.test/", true},
    {"https://panel.zelvo.test:*", "https://panel.zelvo.test:9/", true},
    {"https://panel.zelvo.test/", "https://panel.zelvo.test/deep/path", true},
    {"https://panel.zelvo.test/app/*", "https://panel.zelvo.test/app/games", true},
    {"https://panel.zelvo.test/app/*", "https://panel.zelvo.test/other", false},
    {"https://panel.zelvo.test/app", "https://panel.zelvo.test/app", true},
    {"https://panel.zelvo.test/app", "https://panel.zelvo.test/app/x", false},
    {"https://panel.zelvo.test/a b", "https://panel.zelvo.test/a%20b", true},
    {"https://panel.zelvo.test?x=1", "https://panel.zelvo.test/p?x=1", true},
    {"https://panel.zelvo.test?x=1", "https://panel.zelvo.test/p?x=2", false},
    {"https://panel.zelvo.test#top", "https://panel.zelvo.test/#top", true},
    {"https://panel.zelvo.test#top", "https://panel.zelvo.test/", false},
    {"https://127.1", "https://127.0.0.1/", true},
    {"*://panel.zelvo.test", "wss://panel.zelvo.test/", true},
};

TEST(UrlPattern, MatchesAddresses) {
    for (auto const& c : kMatchCases) {
        SCOPED_TRACE(std::string(c.pattern) + " vs " + c.address);
        auto pattern = UrlPattern::compile(c.pattern);
        // Fatal, because the lines below dereference the result. It leaves the whole test, so the
        // rows after a pattern that fails to compile are not run.
        ASSERT_TRUE(pattern) << pattern.error().message;
        auto address = url::parse(c.address);
        ASSERT_TRUE(address) << address.error().message;
        EXPECT_EQ(pattern->matches(*address), c.want);
        EXPECT_EQ(pattern->text(), c.pattern);
    }
}

TEST(UrlPattern, RefusesUnsupportedForms) {
    for (char const* text : {
             "panel.zelvo.test",              // no scheme
             "https:panel.zelvo.test",        // no authority
             "https://",                      // no host
             "https://:443",                  // no host
             "https://panel.zelvo.test/:id",  // named group
             "https://:host.zelvo.test",      // named group in the host
             "https://panel.zelvo.test/(\\d+)",
             "https://panel.zelvo.test/{a}?",
             "https://panel.zelvo.test/*+",
             "https://panel.zelvo.test/*?",
             "https://panel.zelvo.test/a\\*",
             "https://user@panel.zelvo.test",
             "https://[::1]",
             "https://panel.zelvo.test:99999",
             "https://panel.zelvo.test:8x",
             "https://pa nel.zelvo.test",
             "https://*.zel%vo.test",
         }) {
        SCOPED_TRACE(text);
        auto pattern = UrlPattern::compile(text);
        ASSERT_FALSE(pattern);
        EXPECT_EQ(pattern.error().code, "url-pattern");
    }
}

}  // namespace
}  // namespace zelvo::url_pattern
