// netstat's lines as Windows prints them.
#include <gtest/gtest.h>

#include "security-suite/src/connections.h"

namespace zelvo::security_suite {
namespace {

// Recorded from `netstat -ano`, with a line cut short added.
constexpr char kNetstat[] =
    "\r\n"
    "Active Connections\r\n"
    "\r\n"
    "  Proto  Local Address          Foreign Address        State           PID\r\n"
    "  TCP    0.0.0.0:135            0.0.0.0:0              LISTENING       1104\r\n"
    "  TCP    192.168.1.20:50512     140.82.112.25:443      ESTABLISHED     8824\r\n"
    "  TCP    192.168.1.20:50530     13.107.42.14:443       TIME_WAIT       0\r\n"
    "  TCP    [::1]:5040             [::1]:50611            ESTABLISHED     4412\r\n"
    "  TCP    10.0.0.1:1\tESTABLISHED\r\n"
    "  UDP    0.0.0.0:5353           *:*                                    2216\r\n";

TEST(Connections, NetstatLinesGiveRowsOfTheirFields) {
    auto rows = parse_connections(kNetstat);
    ASSERT_EQ(rows.size(), 3u);
    struct Want {
        char const* local;
        char const* remote;
        char const* pid;
    } const want[] = {
        {"192.168.1.20:50512", "140.82.112.25:443", "8824"},
        {"[::1]:5040", "[::1]:50611", "4412"},
        {"10.0.0.1:1", "ESTABLISHED", ""},  // three fields: no pid
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].local, want[i].local);
        EXPECT_EQ(rows[i].remote, want[i].remote);
        EXPECT_EQ(rows[i].pid, want[i].pid);
    }
}

}  // namespace
}  // namespace zelvo::security_suite
