#include "base/windows_command_line.h"

#include <gtest/gtest.h>

namespace zelvo::process {
namespace {

// The game launcher's table (game-client/src/launch_test.cpp) holds the
// quoting rules; these are the texts the tool families hand over.
TEST(WindowsCommandLine, KeepsPersianTextNewLinesAndEmptyItems) {
    struct Case {
        char const* item;
        char const* want;
    } const cases[] = {
        {"\u0628\u0627\u0632\u06cc \u0647\u0627", "\"\u0628\u0627\u0632\u06cc \u0647\u0627\""},
        {"line\nfeed", "\"line\nfeed\""},
        {"vertical\vtab", "\"vertical\vtab\""},
        {"100%", "100%"},  // cmd's specials are not ours: nothing re-reads this line as a command
        {"name=", "name="},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(quote_windows_argument(c.item), c.want);
    }
    std::vector<std::string> const args = {"advfirewall", "name=", "my rule", ""};
    EXPECT_EQ(windows_command_line("netsh", args), "\"netsh\" advfirewall name= \"my rule\" \"\"");
}

}  // namespace
}  // namespace zelvo::process
