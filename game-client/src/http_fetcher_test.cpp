// The libcurl fetcher against a small HTTP/1.1 server on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "game-client/src/range_fetcher.h"

namespace zelvo::game {
namespace {

// Body pacing: after the head and the first `piece` bytes, each further
// piece follows `gap` later.
struct Pace {
    std::size_t piece = 0;  // 0: the whole response at once
    std::chrono::milliseconds gap{0};
};

class LoopbackServer {
public:
    explicit LoopbackServer(std::vector<std::string> responses, Pace pace = {})
        : responses_(responses.begin(), responses.end()), pace_(pace) {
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
                send_paced(fd, response);
                // After the last scripted answer the connection ends, which
                // also cuts a body shorter than its Content-Length.
                if (last)
                    break;
            }
            ::close(fd);
        }
    }

    void send_paced(int fd, std::string_view response) const {
        // A send to a peer that closed early must not kill the test.
        auto head_end = response.find("\r\n\r\n");
        std::size_t at = pace_.piece == 0 || head_end == std::string_view::npos ? response.size()
                                                                                 : head_end + 4 + pace_.piece;
        at = std::min(at, response.size());
        if (::send(fd, response.data(), at, MSG_NOSIGNAL) < 0)
            return;
        while (at < response.size()) {
            std::this_thread::sleep_for(pace_.gap);
            std::size_t const n = std::min(pace_.piece, response.size() - at);
            if (::send(fd, response.data() + at, n, MSG_NOSIGNAL) < 0)
                return;
            at += n;
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::deque<std::string> responses_;
    Pace pace_;
    std::vector<std::string> requests_;
    std::atomic<int> connections_{0};
};

std::string response(int status, std::string const& body, std::string const& extra = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           extra + "\r\n" + body;
}

std::unique_ptr<RangeFetcher> direct_fetcher(std::chrono::milliseconds body_limit = kBodyTimeLimit) {
    return make_http_fetcher([](char const*) -> std::optional<std::string> { return std::nullopt; }, body_limit);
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

// With a 1 s limit. The first body is always there when a read asks, so
// the limit must be checked without waiting; the second is held by the
// caller longer than the limit, but as a pause.
TEST(HttpFetcher, BodyTimeLimitCutsABodyStillArrivingButNotAPause) {
    using std::chrono::milliseconds;
    std::string big(3 * 1024 * 1024, 'x');
    struct Case {
        char const* name;
        std::string body;
        Pace pace;
        std::size_t read_size;
        milliseconds between_reads;  // the caller writing the bytes out
        milliseconds pause;          // once, after the first read
        bool completes;
    } const cases[] = {
        {"3 MiB read slowly", big, {}, 4096, milliseconds(2), milliseconds(0), false},
        {"a 1.5 s pause after the first piece", "abcd", {2, milliseconds(300)}, 4096, milliseconds(0),
         milliseconds(1500), true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server({response(200, c.body)}, c.pace);
        auto fetcher = direct_fetcher(milliseconds(1000));
        auto got = fetcher->fetch_range(server.url("/downloads/a"), 0);
        ASSERT_TRUE(got) << got.error().message;
        std::vector<char> buffer(c.read_size);
        std::string seen;
        Result<std::size_t> n;
        bool first = true;
        while ((n = got->body->read(buffer)) && *n > 0) {
            seen.append(buffer.data(), *n);
            std::this_thread::sleep_for(c.between_reads);
            if (std::exchange(first, false) && c.pause.count() > 0) {
                std::this_thread::sleep_for(c.pause);
                got->body->paused_for(c.pause);
            }
        }
        if (c.completes) {
            ASSERT_TRUE(n) << n.error().message;
            EXPECT_EQ(seen, c.body);
        } else {
            ASSERT_FALSE(n);
            EXPECT_EQ(n.error(), (Error{"network", "the body did not arrive within 1 s"}));
            EXPECT_LT(seen.size(), c.body.size());
        }
        got->body.reset();
    }
}

}  // namespace
}  // namespace zelvo::game
