/*
 * Checks how replies are classified, what each call sends and which reply shapes it accepts. Most
 * tests walk a table of cases, giving each case a fresh ScriptedPlatform that is loaded with a
 * reply under the request's path and afterwards asked for the requests it received. The
 * classification test calls read_json_reply directly, and the last test uses the real client from
 * signin_http_client.
 */
#include "shared-signin/src/net.h"

#include <gtest/gtest.h>

#include "shared-signin/src/test_support.h"

namespace zelvo::signin {
namespace {

using testing::no_head;
using testing::reply;
using testing::ScriptedPlatform;

// No final slash, since the paths appended to it begin with one.
constexpr char kOrigin[] = "https://panel.zelvo.test";

// Maps success to an empty optional, so a single EXPECT_EQ covers both outcomes: a want of nullopt
// means that the call must succeed.
std::optional<NetFailure> failure_of(auto const& r) {
    if (r)
        return std::nullopt;
    return r.error();
}

TEST(ReadJsonReply, ClassifiesStatusAndBody) {
    // The statuses 199, 299 and 302 lie around the edges of the accepted range 200 to 299. The 401
    // row carries a usable-looking ticket to show that the status wins over the body.
    struct Case { char const* name; Result<HttpResponse> reply; std::optional<NetFailure> want; } const cases[] = {
        {"no head", no_head(), NetFailure::Unavailable},
        {"401 with JSON", reply(401, R"({"ticket":"x"})"), NetFailure::Refused},
        {"403 without body", HttpResponse{403, std::nullopt}, NetFailure::Refused},
        {"404", reply(404, "{}"), NetFailure::Unavailable},
        {"500", reply(500, "{}"), NetFailure::Unavailable},
        {"302", reply(302, ""), NetFailure::Unavailable},
        {"199", reply(199, "{}"), NetFailure::Unavailable},
        {"200 not JSON", reply(200, "<html>"), NetFailure::BadReply},
        {"200 body cut", HttpResponse{200, std::nullopt}, NetFailure::BadReply},
        {"204 empty", reply(204, ""), NetFailure::BadReply},
        {"299 JSON", reply(299, "[]"), std::nullopt},
        {"200 JSON", reply(200, "{}"), std::nullopt},
    };
    for (auto const& c : cases) {
        // Names the table row in a failure message, as all rows share the same checks.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure_of(read_json_reply(c.reply)), c.want);
    }
}

TEST(MintPanelTicket, RequestAndReplyShapes) {
    // The first two rows sit on either side of the 16-byte minimum. The numeric ticket has 19
    // digits, so it can fail only for its kind, not for its length.
    struct Case { char const* name; Result<HttpResponse> reply; std::optional<NetFailure> want; } const cases[] = {
        {"16-byte ticket", reply(200, R"({"ticket":"0123456789abcdef","x":1})"), std::nullopt},
        {"15-byte ticket", reply(200, R"({"ticket":"0123456789abcde"})"), NetFailure::BadReply},
        {"numeric ticket", reply(200, R"({"ticket":1234567890123456789})"), NetFailure::BadReply},
        {"no ticket", reply(200, R"({})"), NetFailure::BadReply},
        {"array reply", reply(200, R"(["0123456789abcdef"])"), NetFailure::BadReply},
        {"refused", reply(403, ""), NetFailure::Refused},
        {"server error", reply(502, ""), NetFailure::Unavailable},
        {"no head", no_head(), NetFailure::Unavailable},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform platform;
        platform.replies.emplace("/api/sso/ticket", c.reply);
        auto ticket = mint_panel_ticket(platform, kOrigin, "acc.ess");
        EXPECT_EQ(failure_of(ticket), c.want);
        // EXPECT_EQ does not stop the test, so the ticket must be checked for before it is
        // dereferenced.
        if (ticket) {
            EXPECT_EQ(*ticket, "0123456789abcdef");
        }
        // This holds for the failing rows too: a refusal or a missing head must not lead to a
        // second request. It is an ASSERT because the next line indexes the first request.
        ASSERT_EQ(platform.requests.size(), 1u);
        auto const& r = platform.requests[0];
        EXPECT_EQ(r.url, "https://panel.zelvo.test/api/sso/ticket");
        EXPECT_EQ(r.body, R"({"panel":"mivo-desktop"})");
        // The access token travels in this one header and is absent from the body compared above.
        ASSERT_EQ(r.headers.size(), 1u);
        EXPECT_EQ(r.headers[0], (std::pair<std::string, std::string>{"Authorization", "Bearer acc.ess"}));
    }
}

TEST(MintPanelTicket, TokenThatWouldBreakTheHeaderIsNeverSent) {
    // The last token is given its length of 3, because without it the string would end at the NUL
    // and become a harmless "a".
    for (std::string token : {std::string("abc\r\nX-Evil: 1"), std::string("abc\n"), std::string("a\tb"),
                              std::string("a\x7f"), std::string("a\0b", 3)}) {
        ScriptedPlatform platform;
        // A good reply is scripted on purpose: had the token been sent, the call would succeed, so
        // Unavailable can come only from the check made before sending.
        platform.replies.emplace("/api/sso/ticket", reply(200, R"({"ticket":"0123456789abcdef"})"));
        EXPECT_EQ(failure_of(mint_panel_ticket(platform, kOrigin, token)), NetFailure::Unavailable);
        EXPECT_TRUE(platform.requests.empty());
    }
}

TEST(ExchangeSessionTicket, ReplyShapes) {
    // The second and third rows record a difference in the rules: empty token strings are
    // accepted, an empty user id is not. A null refresh token counts as missing.
    struct Case { char const* name; char const* body; std::optional<NetFailure> want; } const cases[] = {
        {"full", R"({"user":{"id":"u1","name":"Ana"},"token":"t","refreshToken":"r"})", std::nullopt},
        {"empty tokens accepted", R"({"user":{"id":"u1"},"token":"","refreshToken":""})", std::nullopt},
        {"empty user id", R"({"user":{"id":""},"token":"t","refreshToken":"r"})", NetFailure::BadReply},
        {"numeric user id", R"({"user":{"id":7},"token":"t","refreshToken":"r"})", NetFailure::BadReply},
        {"user not an object", R"({"user":"u1","token":"t","refreshToken":"r"})", NetFailure::BadReply},
        {"no token", R"({"user":{"id":"u1"},"refreshToken":"r"})", NetFailure::BadReply},
        {"refresh token null", R"({"user":{"id":"u1"},"token":"t","refreshToken":null})", NetFailure::BadReply},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform platform;
        platform.replies.emplace("/api/sso/client-session", reply(200, c.body));
        // The quote in the ticket shows that it is escaped when placed in the body; pasted in raw,
        // it would end the JSON string early.
        auto session = exchange_session_ticket(platform, kOrigin, "tick\"et");
        EXPECT_EQ(failure_of(session), c.want);
        if (session) {
            EXPECT_EQ(session->user_id, "u1");
        }
        ASSERT_EQ(platform.requests.size(), 1u);
        EXPECT_EQ(platform.requests[0].body, R"({"ticket":"tick\"et"})");
        // Unlike minting, this call carries no Authorization header; the ticket in the body is all
        // it sends.
        EXPECT_TRUE(platform.requests[0].headers.empty());
    }
}

TEST(RefreshSession, ReplyShapesAndBody) {
    // The second row has a valid access token but no new refresh token, and the whole reply is
    // refused.
    struct Case { char const* name; Result<HttpResponse> reply; std::optional<NetFailure> want; } const cases[] = {
        {"renewed", reply(200, R"({"token":"acc","refreshToken":"ref"})"), std::nullopt},
        {"refresh token missing", reply(200, R"({"token":"acc"})"), NetFailure::BadReply},
        {"token a number", reply(200, R"({"token":1,"refreshToken":"ref"})"), NetFailure::BadReply},
        {"unauthorised", reply(401, ""), NetFailure::Refused},
        {"unreachable", no_head(), NetFailure::Unavailable},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform platform;
        platform.replies.emplace("/api/auth/refresh", c.reply);
        auto r = refresh_session(platform, kOrigin, "old-refresh");
        EXPECT_EQ(failure_of(r), c.want);
        if (r) {
            EXPECT_EQ(r->token, "acc");
            EXPECT_EQ(r->refresh_token, "ref");
        }
        // Checked for failing rows as well, since the request is the same whatever comes back.
        // at() throws if nothing was sent, where [] would be undefined behaviour.
        EXPECT_EQ(platform.requests.at(0).body, R"({"refreshToken":"old-refresh"})");
    }
}

TEST(LogoutEverywhere, EverywhereFirstAndOutcomeIgnored) {
    // Success, a server error and no reply head must all look the same to the caller: one request
    // and a normal return.
    for (Result<HttpResponse> outcome : {Result<HttpResponse>(reply(200, "{}")), Result<HttpResponse>(reply(500, "x")),
                                         no_head()}) {
        ScriptedPlatform platform;
        platform.replies.emplace("/api/auth/logout", outcome);
        logout_everywhere(platform, kOrigin, "ref/+=");
        ASSERT_EQ(platform.requests.size(), 1u);
        EXPECT_EQ(platform.requests[0].url, "https://panel.zelvo.test/api/auth/logout");
        // The text is compared exactly, so both the member order and the unescaped slash are fixed
        // here.
        EXPECT_EQ(platform.requests[0].body, R"({"everywhere":true,"refreshToken":"ref/+="})");
    }
}

TEST(SigninHttpClient, NoPlainHttpAndNoHeadIsUnavailable) {
    // This is the real client, so the test needs no scripted replies but does depend on the local
    // machine's port 1 being closed.
    auto client = signin_http_client();
    // Nothing listens on port 1; plain http is refused before any connection.
    for (char const* origin : {"https://127.0.0.1:1", "http://127.0.0.1:1"}) {
        SCOPED_TRACE(origin);
        // Neither origin yields a reply head, and read_json_reply turns that into Unavailable.
        EXPECT_EQ(failure_of(refresh_session(*client, origin, "r")), NetFailure::Unavailable);
    }
}

}  // namespace
}  // namespace zelvo::signin
