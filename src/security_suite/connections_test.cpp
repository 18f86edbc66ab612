// Connections: netstat's lines (Windows) through a fake program, /proc's
// tables recorded, and the machine's own table with a socket of this test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "src/security_suite/connections.h"
#include "src/security_suite/mirror.h"
#include "src/security_suite/suite_test_util.h"
#include "tests/kit/kit.h"

namespace zelvo::security_suite {
namespace {

using nlohmann::json;
using shell::testing::ScopedEnv;
using test::FakeProgram;
using test::TempDir;
using testing::SuiteShell;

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
    FakeProgram netstat("netstat", {.stdout_text = kNetstat});
    EXPECT_EQ(netstat_connections().size(), 3u);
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
    auto got6 = parse_proc_tcp(v6, true);
    ASSERT_EQ(got6.size(), 2u);
    EXPECT_EQ(got6[0].local, "[::1]:8080");
    EXPECT_EQ(got6[0].remote, "[::1]:54178");
    EXPECT_EQ(got6[1].local, "[::ffff:127.0.0.1]:443");
    EXPECT_TRUE(parse_proc_tcp("garbage\n1: zz:zz yy:yy 01 a b c d e f\n", false).empty());
}

// A connected pair on loopback, both ends ours.
struct LoopbackPair {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    int server = -1;
    int server_port = 0, client_port = 0;

    LoopbackPair() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(listener, 1), 0);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        server_port = ntohs(a.sin_port);
        EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        server = ::accept(listener, nullptr, nullptr);
        ::getsockname(client, reinterpret_cast<sockaddr*>(&a), &len);
        client_port = ntohs(a.sin_port);
    }
    ~LoopbackPair() {
        for (int fd : {listener, client, server})
            if (fd >= 0)
                ::close(fd);
    }
};

TEST(Connections, NetInspectListsOurOwnConnectionWithOurPid) {
    LoopbackPair pair;
    SuiteShell shell;
    auto got = shell.json_of("net_inspect");
    EXPECT_EQ(got["engine"], "proc");
    std::string const client = "127.0.0.1:" + std::to_string(pair.client_port);
    std::string const server = "127.0.0.1:" + std::to_string(pair.server_port);
    std::string const pid = std::to_string(::getpid());
    EXPECT_NE(std::ranges::find(got["connections"], json({{"local", client}, {"pid", pid}, {"remote", server}})),
              got["connections"].end())
        << got;
    EXPECT_NE(std::ranges::find(got["connections"], json({{"local", server}, {"pid", pid}, {"remote", client}})),
              got["connections"].end())
        << got;
}

TEST(Mirror, OnlineOnlyWhenCurlPrintsStatus200) {
    SuiteShell shell;
    std::string const mirror = "https://panel.zelvo.test/clamav";
    std::string const offline = "offline \u2014 last signatures kept";
    EXPECT_EQ(offline.size(), 32u);
    struct Case {
        char const* prints;
        int exit_code;
        bool online;
    } const cases[] = {
        {"200", 0, true}, {" 200\n", 0, true}, {"404", 0, false}, {"000", 28, false}, {"2000", 0, false}, {"", 6, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.prints);
        FakeProgram curl("curl", {.stdout_text = c.prints, .exit_code = c.exit_code});
        EXPECT_EQ(shell.json_of("av_update"),
                  json({{"message", c.online ? "signatures updated" : offline}, {"mirror", mirror}, {"online", c.online}}));
        EXPECT_EQ(curl.calls(), (std::vector<std::vector<std::string>>{
                                    {"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "5", mirror}}));
    }
    TempDir empty;
    ScopedEnv path("PATH", empty.path().string());
    EXPECT_EQ(shell.json_of("av_update"), json({{"message", offline}, {"mirror", mirror}, {"online", false}}));
}

}  // namespace
}  // namespace zelvo::security_suite
