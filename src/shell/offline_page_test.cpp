#include "src/shell/offline_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelvo::shell {
namespace {

using S = WebErrorStatus;

TEST(EscapeHtml, EscapesAmpersandFirst) {
    constexpr struct { char const* in; char const* want; } kCases[] = {
        {"Games", "Games"},
        {"a&b", "a&amp;b"},
        {"&lt;", "&amp;lt;"},
        {"<b class=\"x\">", "&lt;b class=&quot;x&quot;&gt;"},
        {"", ""},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(escape_html(c.in), c.want);
    }
}

TEST(ScriptStringLiteral, CannotEndTheStringOrTheScript) {
    constexpr struct { char const* in; char const* want; } kCases[] = {
        {"https://panel.zelvo.test/app/games?standalone=1&sv=1.1.0.58",
         "\"https://panel.zelvo.test/app/games?standalone=1&sv=1.1.0.58\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"x</script><script>alert(1)//", "\"x\\u003c/script>\\u003cscript>alert(1)//\""},
        {"l1\nl2\rl3\xE2\x80\xA8", "\"l1\\nl2\\rl3\\u2028\""},
        {"\t", "\"\\u0009\""},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(script_string_literal(c.in), c.want);
    }
}

TEST(WebErrorStatus, MapsWebKitLoadFailures) {
    constexpr struct { char const* domain; int code; S want; } kCases[] = {
        {"WebKitNetworkError", 302, S::operation_canceled},
        {"WebKitNetworkError", 301, S::operation_canceled},  // unknown scheme
        {"WebKitNetworkError", 300, S::cannot_connect},
        {"WebKitNetworkError", 399, S::unexpected_error},
        {"WebKitPolicyError", 100, S::operation_canceled},   // cannot show the type
        {"WebKitPolicyError", 101, S::operation_canceled},   // cannot show "mailto:..."
        {"WebKitPolicyError", 102, S::operation_canceled},
        {"WebKitPolicyError", 103, S::cannot_connect},
        {"WebKitPolicyError", 199, S::operation_canceled},
        {"g-io-error-quark", 19, S::operation_canceled},
        {"g-io-error-quark", 39, S::cannot_connect},
        {"g-io-error-quark", 24, S::timeout},
        {"g-io-error-quark", 28, S::host_name_not_resolved},
        {"g-io-error-quark", 38, S::server_unreachable},
        {"g-io-error-quark", 44, S::connection_reset},
        {"g-io-error-quark", 0, S::unknown},
        {"g-resolver-error-quark", 0, S::host_name_not_resolved},
        {"g-resolver-error-quark", 1, S::host_name_not_resolved},
        {"g-tls-error-quark", 2, S::certificate_is_invalid},
        {"g-tls-error-quark", 4, S::connection_aborted},
        {"soup-session-error-quark", 2, S::redirect_failed},
        {"soup-session-error-quark", 0, S::invalid_server_response},
        {"some-other-quark", 302, S::unknown},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(std::string(c.domain) + " " + std::to_string(c.code));
        EXPECT_EQ(web_error_status({c.domain, c.code}), c.want);
    }
}

TEST(WebErrorStatus, MapsCertificateFlags) {
    constexpr struct { std::uint32_t flags; S want; } kCases[] = {
        {1u << 0, S::certificate_is_invalid},               // unknown CA
        {1u << 1, S::certificate_common_name_is_incorrect},  // bad identity
        {1u << 3, S::certificate_expired},
        {1u << 2, S::certificate_expired},                   // not yet valid
        {(1u << 4) | (1u << 1), S::certificate_revoked},
        {0, S::certificate_is_invalid},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(web_error_status_for_certificate(c.flags), c.want);
    }
}

// Positions of the parts in the document, which must come in this order.
std::vector<std::size_t> positions(std::string const& page, std::vector<std::string> const& parts) {
    std::vector<std::size_t> at;
    for (auto const& p : parts)
        at.push_back(page.find(p));
    return at;
}

TEST(OfflinePage, BuildsTheNoticeInOrder) {
    std::string const page = build_offline_page("Games", 13, "https://panel.zelvo.test/app/games?a=1&b=2");
    auto const at = positions(page, {
        "<!DOCTYPE html>",
        "<html lang=\"fa\" dir=\"rtl\">",
        "<meta charset=\"utf-8\">",
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">",
        "<title>Games</title>",
        "html,body{margin:0;height:100%;background:#0b1220;color:#e6edf6;",
        "small{color:#56657d;direction:ltr}",
        "<main>",
        "<div style=\"font-size:44px\">\xF0\x9F\x93\xA1</div>",
        "<h1>Games</h1>",
        "خودمان دوباره می\xE2\x80\x8C" "کوشیم.</p>",
        "<p class=\"en\">The Zelvo server cannot be reached. Check the internet connection \xE2\x80\x94 we retry every 10 seconds.</p>",
        "<button id=\"r\">دوباره بکوش · Retry</button>",
        "<small>کدِ خطا · error 13</small>",
        "</main>",
        "var U=\"https://panel.zelvo.test/app/games?a=1&b=2\";",
        "setInterval(go,10000)",
    });
    for (std::size_t i = 0; i < at.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(at[i], std::string::npos);
        if (i > 0) {
            EXPECT_GT(at[i], at[i - 1]);
        }
    }
}

TEST(OfflinePage, RetryStopsItsTimerOnceStarted) {
    std::string const page = build_offline_page("Games", 12, "https://panel.zelvo.test/");
    EXPECT_NE(page.find("function go(){clearInterval(T);location.replace(U);}"), std::string::npos);
    EXPECT_NE(page.find("T=setInterval(go,10000)"), std::string::npos);
}

TEST(OfflinePage, EscapesTitleAndRetryAddress) {
    std::string const page = build_offline_page("<i>&\"", -1, "https://x.test/\"</script>");
    EXPECT_NE(page.find("<title>&lt;i&gt;&amp;&quot;</title>"), std::string::npos);
    EXPECT_NE(page.find("<h1>&lt;i&gt;&amp;&quot;</h1>"), std::string::npos);
    EXPECT_NE(page.find("error -1</small>"), std::string::npos);
    EXPECT_EQ(page.find("</script>\""), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
}

TEST(OfflinePage, ShowsEveryFailureButACancelledOne) {
    OfflinePage const handler("بازی\xE2\x80\x8Cها", "https://panel.zelvo.test/app/games?standalone=1&sv=1.1.0.58");
    EXPECT_FALSE(handler.on_load_failed(S::operation_canceled));
    for (S status : {S::unknown, S::cannot_connect, S::host_name_not_resolved, S::certificate_is_invalid}) {
        auto page = handler.on_load_failed(status);
        ASSERT_TRUE(page);
        EXPECT_NE(page->find("<small>کدِ خطا · error " + std::to_string(static_cast<int>(status)) + "</small>"),
                  std::string::npos);
        EXPECT_NE(page->find("<h1>بازی\xE2\x80\x8Cها</h1>"), std::string::npos);
        EXPECT_NE(page->find("var U=\"https://panel.zelvo.test/app/games?standalone=1&sv=1.1.0.58\";"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace zelvo::shell
