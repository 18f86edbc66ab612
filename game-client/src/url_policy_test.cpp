/*
 * Runs check_download_url over a table of addresses, each with the policy it is judged by and the
 * exact refusal expected. The addresses go through url::parse first, so the table covers the
 * parser's clean-up and the policy together. A separate test changes a parsed address by hand to
 * reach the path check that the parser would otherwise keep from being exercised.
 */
#include "game-client/src/url_policy.h"

#include <gtest/gtest.h>

namespace zelvo::game {
namespace {

TEST(CheckDownloadUrl, Table) {
    UrlPolicy const policy{{"zelvo.test", "cdn.example"}, {"/downloads/"}, false};
    UrlPolicy const loopback{{"zelvo.test"}, {"/downloads/"}, true};
    // With an empty host list even a well-formed https address is refused, so a policy without
    // hosts allows nothing but loopback, and that only when its flag is set.
    UrlPolicy const no_hosts{{}, {"/downloads/"}, false};
    struct Case {
        char const* address;
        UrlPolicy const* policy;
        char const* refusal;  // nullptr: allowed
    } const cases[] = {
        {"https://zelvo.test/downloads/a", &policy, nullptr},
        {"https://dl.zelvo.test/downloads/battle/a.pak", &policy, nullptr},
        {"https://a.b.cdn.example/downloads/a", &policy, nullptr},
        {"https://DL.Zelvo.TEST/downloads/a", &policy, nullptr},
        {"https://dl.zelvo.test:443/downloads/a", &policy, nullptr},
        {"https://dl.zelvo.test/downloads/a?v=1&x", &policy, nullptr},
        {"https://dl.zelvo.test/downloads/", &policy, nullptr},
        {"https://dl.zelvo.test/downloads/a/./b", &policy, nullptr},  // the parser removes the dot segment
        {"https://evilzelvo.test/downloads/a", &policy, "host not allowed: evilzelvo.test"},
        {"https://EVIL.test/downloads/a", &policy, "host not allowed: evil.test"},
        {"https://zelvo.test.evil/downloads/a", &policy, "host not allowed: zelvo.test.evil"},
        {"https://127.0.0.1/downloads/a", &policy, "host not allowed: 127.0.0.1"},
        {"https://dl.zelvo.test:8443/downloads/a", &policy,
         "only plain https addresses are allowed: https://dl.zelvo.test:8443/downloads/a"},
        {"http://dl.zelvo.test/downloads/a", &policy,
         "only plain https addresses are allowed: http://dl.zelvo.test/downloads/a"},
        {"ftp://dl.zelvo.test/downloads/a", &policy,
         "only plain https addresses are allowed: ftp://dl.zelvo.test/downloads/a"},
        {"https://dl.zelvo.test/downloads/a#top", &policy, "an address may not carry credentials or a fragment"},
        {"https://dl.zelvo.test/downloads/a#", &policy, "an address may not carry credentials or a fragment"},
        {"https://user@dl.zelvo.test/downloads/a", &policy, "an address may not carry credentials or a fragment"},
        {"https://:pw@dl.zelvo.test/downloads/a", &policy, "an address may not carry credentials or a fragment"},
        {"https://dl.zelvo.test/downloads", &policy, "path not allowed: /downloads"},
        {"https://dl.zelvo.test/other/downloads/a", &policy, "path not allowed: /other/downloads/a"},
        {"https://dl.zelvo.test/Downloads/a", &policy, "path not allowed: /Downloads/a"},
        {"https://dl.zelvo.test/downloads/a/%2e%2e/b", &policy, nullptr},  // the parser resolves it too
        {"http://127.0.0.1/downloads/a", &loopback, nullptr},
        {"http://localhost:8080/downloads/a", &loopback, nullptr},
        {"http://127.0.0.1/other", &loopback, "path not allowed: /other"},
        {"http://127.0.0.2/downloads/a", &loopback,
         "only plain https addresses are allowed: http://127.0.0.2/downloads/a"},
        {"http://127.0.0.1/downloads/a", &policy,
         "only plain https addresses are allowed: http://127.0.0.1/downloads/a"},
        {"https://zelvo.test/downloads/a", &no_hosts, "host not allowed: zelvo.test"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.address);
        auto address = url::parse(c.address);
        // An address that does not parse stops the test here, before the result is dereferenced
        // below.
        ASSERT_TRUE(address.has_value()) << address.error().message;
        auto r = check_download_url(*c.policy, *address);
        if (!c.refusal) {
            EXPECT_TRUE(r.has_value()) << r.error().message;
        } else {
            ASSERT_FALSE(r.has_value());
            // The whole error is compared, so a refusal for the wrong reason fails as well.
            EXPECT_EQ(r.error(), (Error{"url-refused", c.refusal}));
        }
    }
}

TEST(CheckDownloadUrl, DotDotSegmentsThatSurviveParsingAreRefused) {
    // A hand-built address can keep "/../" that the parser would have removed.
    url::Url address = *url::parse("https://dl.zelvo.test/downloads/a");
    // The segments join to "/downloads/../secret", which passes the "/downloads/" prefix; only the
    // search for "/../" refuses it. The host passes as a subdomain of "zelvo.test", so the refusal
    // can only come from the path.
    address.path = {"downloads", "..", "secret"};
    auto r = check_download_url(UrlPolicy{{"zelvo.test"}, {"/downloads/"}, false}, address);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), (Error{"url-refused", "path not allowed: /downloads/../secret"}));
}

}  // namespace
}  // namespace zelvo::game
