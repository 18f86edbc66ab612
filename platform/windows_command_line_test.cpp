#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelvo::platform {
namespace {

// Expected texts follow the C runtime's splitting rules: 2n backslashes before
// a quote give n backslashes, 2n+1 give n and a literal quote.
TEST(WindowsCommandLine, QuotesEachItemSoItSplitsBack) {
    struct Case {
        char const* name;
        std::string arg;
        std::string want;
    } const cases[] = {
        {"plain", "--install-service", "--install-service"},
        {"empty", "", R"("")"},
        {"space", "pass word 1", R"("pass word 1")"},
        {"tab", "a\tb", "\"a\tb\""},
        {"quote", R"(say "hi")", R"("say \"hi\"")"},
        {"backslash without quote stays", R"(back\slash)", R"(back\slash)"},
        {"trailing backslash before closing quote", R"(C:\Program Files\)", R"("C:\Program Files\\")"},
        {"backslashes before a quote", R"(a\\"b)", R"("a\\\\\"b")"},
        {"persian", "گذرواژه امن", "\"گذرواژه امن\""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quote_windows_argument(c.arg), c.want);
    }
}

TEST(WindowsCommandLine, JoinsItemsWithOneSpace) {
    std::vector<std::string> const args{"--password", "p w d 12345"};
    EXPECT_EQ(windows_command_line(args), R"(--password "p w d 12345")");
}

}  // namespace
}  // namespace zelvo::platform
