#include "shared-signin/src/url.h"

#include <gtest/gtest.h>

namespace zelvo::signin {
namespace {

TEST(NextPath, PathQueryAndFragmentWithOneLeadingSlash) {
    struct Case { char const* address; char const* want; } const cases[] = {
        {"https://panel.zelvo.test/app/games?standalone=1&sv=1.1.0.58", "/app/games?standalone=1&sv=1.1.0.58"},
        {"https://panel.zelvo.test", "/"},
        {"https://panel.zelvo.test?x=1", "/?x=1"},
        {"https://panel.zelvo.test#top", "/#top"},
        {"https://panel.zelvo.test//other/x", "/other/x"},
        {"https://panel.zelvo.test////x", "/x"},
        {"app/x", "/x"},
        {"  https://panel.zelvo.test/a  \n", "/a"},
        {"https://panel.zelvo.test/a?next=https://b/c", "/a?next=https://b/c"},
        // A browser reads "\" as "/": none of these may name another host.
        {"https://panel.zelvo.test/\\evil.test/x", "/evil.test/x"},
        {"https://panel.zelvo.test\\\\evil.test", "/evil.test"},
        {"https://panel.zelvo.test/a\\b?q=\\", "/a/b?q=\\"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(next_path(c.address), c.want);
    }
}

TEST(PercentEncode, KeepsUnreservedBytesOnly) {
    struct Case { char const* text; char const* want; } const cases[] = {
        {"/app/games?standalone=1&sv=1.1.0.58", "%2Fapp%2Fgames%3Fstandalone%3D1%26sv%3D1.1.0.58"},
        {"-._~AZaz09", "-._~AZaz09"},
        {"a b", "a%20b"},
        {"\xc3\xa9", "%C3%A9"},
        {"+/=", "%2B%2F%3D"},
        {"", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(percent_encode(c.text), c.want);
    }
}

TEST(SessionUrl, HandOffAddressOnThePanelOrigin) {
    EXPECT_EQ(session_url("tk+/=0123456789ab", "/app/games?standalone=1&sv=1.1.0.58"),
              "https://panel.zelvo.test/api/sso/session?ticket=tk%2B%2F%3D0123456789ab"
              "&next=%2Fapp%2Fgames%3Fstandalone%3D1%26sv%3D1.1.0.58");
}

}  // namespace
}  // namespace zelvo::signin
