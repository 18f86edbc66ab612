// Ranged GETs: one request from a byte offset, answered with a streaming body
// and the offset at which that body starts.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "game-client/src/game_dir.h"

namespace zelvo::game {

inline constexpr char const kUserAgent[] = "ZelvoBattleLauncher/1.0.0";

// The response body as it arrives. A read of 0 bytes means the body ended.
class BodyReader {
public:
    virtual ~BodyReader() = default;
    virtual Result<std::size_t> read(std::span<char> buffer) = 0;
    // Time the caller held the body while the user paused the job: left out
    // of the body's time limit, so a pause never costs an attempt.
    virtual void paused_for(std::chrono::steady_clock::duration) {}
};

struct RangeBody {
    std::unique_ptr<BodyReader> body;
    std::uint64_t start = 0;  // position in the remote file of the body's first byte
};

class RangeFetcher {
public:
    virtual ~RangeFetcher() = default;
    // Exactly one request, never retried. Errors: "network", "range",
    // "server" or "http-status".
    virtual Result<RangeBody> fetch_range(std::string const& address, std::uint64_t offset) = 0;
};

// The Range header value for an offset, or nothing for offset 0.
std::optional<std::string> range_header_value(std::uint64_t offset);

// Nothing for 200 and 206, else the error the status maps to.
Result<void> check_range_status(long status, std::string_view address);

// Where a 206 body starts: the first byte of a well-formed "bytes " value,
// else the offset that was asked for.
std::uint64_t content_range_start(std::optional<std::string_view> header, std::uint64_t asked);

struct ProxyChoice {
    std::string proxy;     // empty: connect directly
    std::string no_proxy;  // hosts that go direct
};

// The first of ALL_PROXY, all_proxy, HTTPS_PROXY, https_proxy, HTTP_PROXY,
// http_proxy that holds a usable proxy address, and NO_PROXY or no_proxy.
ProxyChoice choose_proxy(EnvLookup const& env);

// How long a body may take after its response head, pauses left out.
inline constexpr std::chrono::milliseconds kBodyTimeLimit{60'000};

// One agent per install job: connections are kept between its requests. Only
// one body may be open at a time. A body still arriving at `body_limit` fails
// the read with a "network" time-out.
std::unique_ptr<RangeFetcher> make_http_fetcher();
std::unique_ptr<RangeFetcher> make_http_fetcher(EnvLookup const& env,
                                                std::chrono::milliseconds body_limit = kBodyTimeLimit);

}  // namespace zelvo::game
