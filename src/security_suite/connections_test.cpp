// The connection list of this machine with a socket of this test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "security-suite/src/connections.h"
#include "src/security_suite/suite_test_util.h"

namespace zelvo::security_suite {
namespace {

using nlohmann::json;
using testing::SuiteShell;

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

}  // namespace
}  // namespace zelvo::security_suite
