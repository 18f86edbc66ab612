#include "base/windows_command_line.h"

#include <gtest/gtest.h>

namespace zelvo::process {
namespace {

// Each quoted form is what the C runtime of the child splits back into the
// original argument.
TEST(WindowsCommandLine, QuotesEachArgumentSoTheChildSplitsItBack) {
    struct Case {
        char const* arg;
        char const* quoted;
    } const cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"with space", "\"with space\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},  // a trailing backslash would eat the quote
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},                    // backslashes before a quote double, plus one
        {"C:\\no\\space", "C:\\no\\space"},                    // backslashes alone stay as they are
        {"\u0628\u0627\u0632\u06cc \u0647\u0627", "\"\u0628\u0627\u0632\u06cc \u0647\u0627\""},
        {"100%", "100%"},  // cmd's specials are not ours to escape: nothing re-reads this line
        {"line\nfeed", "\"line\nfeed\""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.arg);
        EXPECT_EQ(quote_windows_argument(c.arg), c.quoted);
    }
}

TEST(WindowsCommandLine, ProgramFirstThenTheArguments) {
    std::vector<std::string> const args = {"advfirewall", "name=", "my rule", ""};
    EXPECT_EQ(windows_command_line("netsh", args), "netsh advfirewall name= \"my rule\" \"\"");
    EXPECT_EQ(windows_command_line("C:\\Program Files\\Zelvo\\engine.exe", {}),
              "\"C:\\Program Files\\Zelvo\\engine.exe\"");
    auto quoted = windows_command_line("bad\"name", args);
    ASSERT_FALSE(quoted);
    EXPECT_EQ(quoted.error().code, "invalid-argument");
}

}  // namespace
}  // namespace zelvo::process
