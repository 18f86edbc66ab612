// netstat run by name through a fake program, and /proc's tables recorded.
#include <gtest/gtest.h>

#include "security-suite/src/linux/proc_connections.h"
#include "tests/kit/kit.h"

namespace zelvo::security_suite {
namespace {

using test::FakeProgram;

// The fake prints one row ending in a carriage return and line feed. The third column must come
// back as remote and the last as pid, with the carriage return gone.
TEST(Connections, NetstatIsRunWithAnoAndItsLinesRead) {
    FakeProgram netstat("netstat", {.stdout_text = "  TCP    192.168.1.20:50512     140.82.112.25:443      ESTABLISHED     8824\r\n"});
    auto rows = netstat_connections();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].remote, "140.82.112.25:443");
    EXPECT_EQ(rows[0].pid, "8824");
    EXPECT_EQ(netstat.calls(), (std::vector<std::vector<std::string>>{{"-ano"}}));
}

TEST(Connections, ProcTablesGiveTheEstablishedSockets) {
    // Recorded on a little-endian machine.
    std::string const v4 =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:0CEA 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 21310 1 0 100 0 0 10 0\n"
        "   1: 1401A8C0:C5D0 19705C8C:01BB 01 00000000:00000000 02:000A7A1C 00000000  1000        0 95313 2 0 20 4 30 10 -1\n"
        "   2: 1401A8C0:C5D2 19705C8C:01BB 06 00000000:00000000 03:00000C5B 00000000     0        0 0 3 0\n";
    auto got = parse_proc_tcp(v4, false);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].local, "192.168.1.20:50640");
    EXPECT_EQ(got[0].remote, "140.92.112.25:443");
    EXPECT_EQ(got[0].inode, 95313u);
    std::string const v6 =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000001000000:1F90 00000000000000000000000001000000:D3A2 01 00000000:00000000 00:00000000 00000000  1000        0 4242 1 0 20 4 30 10 -1\n"
        "   1: 0000000000000000FFFF00000100007F:01BB 0000000000000000FFFF00000100007F:8AE2 01 00000000:00000000 00:00000000 00000000  1000        0 4343 1 0 20 4 30 10 -1\n";
    // The mapped address keeps its ::ffff: form and is not shortened to plain IPv4.
    auto got6 = parse_proc_tcp(v6, true);
    ASSERT_EQ(got6.size(), 2u);
    EXPECT_EQ(got6[0].local, "[::1]:8080");
    EXPECT_EQ(got6[0].remote, "[::1]:54178");
    EXPECT_EQ(got6[1].local, "[::ffff:127.0.0.1]:443");
    // The first line is skipped as the header whatever it says. The second has exactly ten fields
    // and state 01, so it is the unreadable address that rejects it.
    EXPECT_TRUE(parse_proc_tcp("garbage\n1: zz:zz yy:yy 01 a b c d e f\n", false).empty());
}

}  // namespace
}  // namespace zelvo::security_suite
