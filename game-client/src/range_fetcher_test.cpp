/*
 * Checks the pure parts of range fetching: the Range header, the mapping of statuses to errors,
 * the parsing of Content-Range and the choice of a proxy. No request is sent, as each function
 * gets its input through its arguments. The table-driven tests label the running row with
 * SCOPED_TRACE, so a failure names its case.
 */
#include "game-client/src/range_fetcher.h"

#include <map>

#include <gtest/gtest.h>

namespace zelvo::game {
namespace {

TEST(RangeFetcher, RangeHeaderOnlyPastOffsetZero) {
    EXPECT_EQ(range_header_value(0), std::nullopt);
    EXPECT_EQ(range_header_value(1048576), "bytes=1048576-");
}

// The edges matter here: 599 is still "server" while 600 is "http-status", and 204 is refused
// although it is a 2xx status.
TEST(RangeFetcher, StatusMapping) {
    struct Case {
        long status;
        char const* code;  // empty: accepted
    } const cases[] = {
        {200, ""}, {206, ""}, {416, "range"}, {408, "server"}, {429, "server"}, {500, "server"}, {503, "server"},
        {599, "server"}, {302, "http-status"}, {304, "http-status"}, {403, "http-status"}, {404, "http-status"},
        {600, "http-status"}, {204, "http-status"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.status);
        auto r = check_range_status(c.status, "https://h/downloads/x");
        // An accepted status carries no error, so the loop moves on before r.error() is read.
        if (!*c.code) {
            EXPECT_TRUE(r);
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, c.code);
    }
    EXPECT_EQ(check_range_status(503, "https://h/d").error().message, "https://h/d: HTTP 503");
    EXPECT_EQ(check_range_status(416, "https://h/d").error().message, "https://h/d: 416");
}

// Every call asks for offset 7 and no header starts at 7, so a result of 7 shows that the header
// was refused. 18446744073709551615 is the largest 64-bit value and is kept; one more overflows
// and gives 7.
TEST(RangeFetcher, ContentRangeStart) {
    struct Case {
        char const* name;
        std::optional<std::string_view> header;
        std::uint64_t want;
    } const cases[] = {
        {"range of a larger file", "bytes 1048576-2097151/4194304", 1048576},
        {"unsatisfied range", "bytes */4194304", 7},
        {"capital unit", "Bytes 100-200/300", 7},
        {"missing", std::nullopt, 7},
        {"plus sign", "bytes +100-200/300", 100},
        {"spaces around the number", "bytes  100 -200/300", 100},
        {"lone plus", "bytes +-200/300", 7},
        {"overflow", "bytes 18446744073709551616-1/2", 7},
        {"largest value", "bytes 18446744073709551615-", 18446744073709551615ull},
        {"no dash", "bytes 42", 42},
        {"control character", "bytes 100-200/300\x01", 7},
        {"tab inside", "bytes\t100-200/300", 7},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(content_range_start(c.header, 7), c.want);
    }
}

TEST(RangeFetcher, ProxyFromTheEnvironmentInOrder) {
    struct Case {
        char const* name;
        std::map<std::string, std::string> env;
        char const* proxy;
        char const* no_proxy;
    } const cases[] = {
        {"none", {}, "", ""},
        {"all_proxy over https_proxy", {{"all_proxy", "http://a:1"}, {"HTTPS_PROXY", "http://b:2"}}, "http://a:1", ""},
        {"http proxy also serves https", {{"http_proxy", "http://c:3"}}, "http://c:3", ""},
        {"invalid value is skipped", {{"ALL_PROXY", "http://[bad"}, {"https_proxy", "socks5h://d:4"}}, "socks5h://d:4", ""},
        {"bare host and port", {{"HTTPS_PROXY", "e:8080"}}, "http://e:8080", ""},
        {"no_proxy", {{"NO_PROXY", "zelvo.test"}, {"no_proxy", "other"}}, "", "zelvo.test"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Looks names up in the case's map, not the process environment, so proxy variables set on
        // the machine can't change the result.
        auto choice = choose_proxy([&](char const* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            if (it == c.env.end())
                return std::nullopt;
            return it->second;
        });
        EXPECT_EQ(choice.proxy, c.proxy);
        EXPECT_EQ(choice.no_proxy, c.no_proxy);
    }
}

}  // namespace
}  // namespace zelvo::game
