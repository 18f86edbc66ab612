// The libcurl fetcher against a small HTTP/1.1 server on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "game-client/src/range_fetcher.h"

namespace zelvo::game {
namespace {

class LoopbackServer {
public:
    explicit LoopbackServer(std::vector<std::string> responses) : responses_(responses.begin(), responses.end()) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 8);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }
    std::vector<std::string> requests() const {
        std::scoped_lock lock(mutex_);
        return requests_;
    }
    int connections() const { return connections_.load(); }

private:
    void serve() {
        for (;;) {
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0)
                return;
            ++connections_;
            std::string buffer;
            char chunk[4096];
            for (;;) {
                auto end = buffer.find("\r\n\r\n");
                if (end == std::string::npos) {
                    ssize_t n = ::read(fd, chunk, sizeof chunk);
                    if (n <= 0)
                        break;
                    buffer.append(chunk, static_cast<std::size_t>(n));
                    continue;
                }
                std::string response;
                bool last = false;
                {
                    std::scoped_lock lock(mutex_);
                    requests_.push_back(buffer.substr(0, end + 2));
                    if (responses_.empty())
                        break;
                    response = responses_.front();
                    responses_.pop_front();
                    last = responses_.empty();
                }
                buffer.erase(0, end + 4);
                // A send to a peer that closed early must not kill the test.
                ::send(fd, response.data(), response.size(), MSG_NOSIGNAL);
                // After the last scripted answer the connection ends, which
                // also cuts a body shorter than its Content-Length.
                if (last)
                    break;
            }
            ::close(fd);
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::deque<std::string> responses_;
    std::vector<std::string> requests_;
    std::atomic<int> connections_{0};
};

std::string response(int status, std::string const& body, std::string const& extra = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           extra + "\r\n" + body;
}

std::unique_ptr<RangeFetcher> direct_fetcher() {
    return make_http_fetcher([](char const*) -> std::optional<std::string> { return std::nullopt; });
}

std::string read_all(BodyReader& body, std::size_t chunk) {
    std::string out;
    std::vector<char> buffer(chunk);
    for (;;) {
        auto n = body.read(buffer);
        EXPECT_TRUE(n) << n.error().message;
        if (!n || *n == 0)
            return out;
        out.append(buffer.data(), *n);
    }
}

TEST(HttpFetcher, StreamsALargeBodyAndReusesTheConnection) {
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 % 251);
    // Smaller than a chunk, about a chunk, and many chunks gathered.
    std::size_t const buffers[] = {7, 4096, 1024 * 1024};
    LoopbackServer server({response(200, big), response(200, big), response(200, big),
                           response(206, "tail", "Content-Range: bytes 100-103/104\r\n")});
    auto fetcher = direct_fetcher();

    for (std::size_t const size : buffers) {
        SCOPED_TRACE(size);
        auto first = fetcher->fetch_range(server.url("/downloads/a"), 0);
        ASSERT_TRUE(first) << first.error().message;
        EXPECT_EQ(first->start, 0u);
        std::string seen;
        std::vector<char> buffer(size);
        std::size_t short_reads = 0;
        for (;;) {
            auto n = first->body->read(buffer);
            ASSERT_TRUE(n) << n.error().message;
            if (*n == 0)
                break;
            if (*n < size && seen.size() + *n < big.size())
                ++short_reads;
            seen.append(buffer.data(), *n);
        }
        EXPECT_EQ(seen, big);
        EXPECT_EQ(short_reads, 0u) << "every read but the last fills the buffer";
        first->body.reset();
    }

    auto second = fetcher->fetch_range(server.url("/downloads/a"), 100);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(second->start, 100u);
    EXPECT_EQ(read_all(*second->body, 4096), "tail");
    second->body.reset();

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].find("Range:"), std::string::npos);
    EXPECT_NE(requests[0].find("User-Agent: ZelvoBattleLauncher/1.0.0"), std::string::npos);
    EXPECT_NE(requests[3].find("Range: bytes=100-\r\n"), std::string::npos);
    EXPECT_EQ(server.connections(), 1);
}

TEST(HttpFetcher, StatusesAreErrorsAndRedirectsAreNotFollowed) {
    LoopbackServer server({response(302, "", "Location: /elsewhere\r\n"), response(503, "busy"),
                           response(416, "", "Content-Range: bytes */10\r\n")});
    auto fetcher = direct_fetcher();
    std::string const url = server.url("/downloads/a");
    auto redirect = fetcher->fetch_range(url, 0);
    ASSERT_FALSE(redirect);
    EXPECT_EQ(redirect.error(), (Error{"http-status", url + ": HTTP 302"}));
    auto busy = fetcher->fetch_range(url, 0);
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().code, "server");
    auto range = fetcher->fetch_range(url, 20);
    ASSERT_FALSE(range);
    EXPECT_EQ(range.error().code, "range");
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST(HttpFetcher, CutBodyAndRefusedConnectionAreNetworkFailures) {
    // Content-Length promises more than is sent before the server closes.
    LoopbackServer server({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"});
    auto fetcher = direct_fetcher();
    auto got = fetcher->fetch_range(server.url("/downloads/a"), 0);
    ASSERT_TRUE(got) << got.error().message;
    std::vector<char> buffer(4096);
    std::string seen;
    Result<std::size_t> n;
    while ((n = got->body->read(buffer)) && *n > 0)
        seen.append(buffer.data(), *n);
    EXPECT_EQ(seen, "short");
    ASSERT_FALSE(n);
    EXPECT_EQ(n.error().code, "network");

    auto refused = fetcher->fetch_range("http://127.0.0.1:1/downloads/a", 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "network");
    EXPECT_TRUE(refused.error().message.starts_with("http://127.0.0.1:1/downloads/a: "));
}

}  // namespace
}  // namespace zelvo::game
