// The only file that speaks libcurl. One easy handle per job, driven through a
// multi handle so the body can be pulled as the caller reads it: the write
// callback fills the reader's buffer, keeps what does not fit, and pauses the
// transfer while that is unread, so at most one chunk is held in memory.
#include "game-client/src/range_fetcher.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <curl/curl.h>

#include "base/text.h"
#include "base/url.h"

namespace zelvo::game {

// An offset of 0 yields no header at all, so a fresh download is an ordinary request; 4096 gives
// "bytes=4096-", from that byte to the end.
std::optional<std::string> range_header_value(std::uint64_t offset) {
    if (offset == 0)
        return std::nullopt;
    return "bytes=" + std::to_string(offset) + "-";
}

// Sorts failures by code for the caller: 416 is range, while 408, 429 and 5xx are server.
// Everything else is http-status, including redirects, which configure() does not follow. 200
// passes even when a range was asked for, because fetch_range then reports a start of 0.
Result<void> check_range_status(long status, std::string_view address) {
    std::string const where(address);
    if (status == 200 || status == 206)
        return {};
    if (status == 416)
        return fail("range", where + ": 416");
    if (status == 408 || status == 429 || (status >= 500 && status <= 599))
        return fail("server", where + ": HTTP " + std::to_string(status));
    return fail("http-status", where + ": HTTP " + std::to_string(status));
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

std::optional<std::uint64_t> parse_u64(std::string_view s) {
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        unsigned const digit = static_cast<unsigned>(c - '0');
        // Tests before multiplying, so value cannot wrap. With 1844674407370955161 read so far, a
        // next digit of 5 reaches the largest value and passes, but 6 lowers the bound to
        // 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::uint64_t content_range_start(std::optional<std::string_view> header, std::uint64_t asked) {
    if (!header)
        return asked;
    for (char c : *header)
        if (!(c == '\t' || (c >= 0x20 && c <= 0x7e)))
            return asked;
    constexpr std::string_view kPrefix = "bytes ";
    if (!header->starts_with(kPrefix))
        return asked;
    std::string_view rest = header->substr(kPrefix.size());
    rest = rest.substr(0, rest.find('-'));
    return parse_u64(trim(rest)).value_or(asked);
}

// The first variable with a usable value wins; an empty, unparsable or unsupported one is skipped
// and the search goes on. NO_PROXY differs: the first variable that is set ends the search, even
// with an empty value.
ProxyChoice choose_proxy(EnvLookup const& env) {
    ProxyChoice choice;
    for (char const* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
        auto value = env(name);
        if (!value)
            continue;
        std::string const text(trim(*value));
        if (text.empty())
            continue;
        // A bare "host:port" means an http proxy.
        std::string const candidate = text.find("://") == std::string::npos ? "http://" + text : text;
        auto parsed = url::parse(candidate);
        if (!parsed || !parsed->host || parsed->host->empty())
            continue;
        auto const& s = parsed->scheme;
        if (s != "http" && s != "https" && s != "socks4" && s != "socks4a" && s != "socks5" && s != "socks5h")
            continue;
        choice.proxy = candidate;
        break;
    }
    for (char const* name : {"NO_PROXY", "no_proxy"}) {
        if (auto value = env(name)) {
            choice.no_proxy = *value;
            break;
        }
    }
    return choice;
}

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr long kConnectTimeoutMs = 20'000;
// Measured from the end of connection set-up, not from the start of the request. The error text in
// drive() repeats this value as 30 s, and error_text() repeats kMaxHead as 64 KiB, so change them
// together.
constexpr auto kHeadTimeout = 30s;
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr long kBufferSize = 128 * 1024;

struct EasyCleanup {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiCleanup {
    void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct ListCleanup {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

class CurlFetcher;

// One request's progress, reset before each request.
struct Transfer {
    bool active = false;
    bool head_done = false;
    bool head_too_large = false;
    bool done = false;
    bool paused = false;
    CURLcode result = CURLE_OK;
    long status = 0;
    std::optional<std::string> content_range;
    std::size_t head_bytes = 0;
    std::string chunk;
    // Bytes before this position are already handed out; when it equals the chunk's size, nothing
    // is held.
    std::size_t chunk_pos = 0;
    // The reader's buffer while a read waits for the body, else null.
    char* dest = nullptr;
    std::size_t dest_size = 0;
    std::size_t dest_filled = 0;
    Clock::time_point started;
    Clock::time_point head_at;
    Clock::duration user_paused{};  // not counted against the body's limit
    // libcurl keeps a pointer to this array, so it has to stay at one address while a transfer
    // runs; fetch_range resets the struct in place.
    char error[CURL_ERROR_SIZE] = {};
};

// Runs one transfer at a time over a single easy handle. The handles live as long as the fetcher,
// so connections can be reused between requests. libcurl and the body both hold the fetcher's
// address: it must not move, and it must outlive the bodies it returned. Drop a body before the
// next fetch_range, since its destructor ends whichever transfer is active.
class CurlFetcher final : public RangeFetcher {
public:
    CurlFetcher(ProxyChoice proxy, std::chrono::milliseconds body_limit)
        : proxy_(std::move(proxy)), body_limit_(body_limit) {
        global_init();
        multi_.reset(curl_multi_init());
        easy_.reset(curl_easy_init());
        if (multi_) {
            curl_multi_setopt(multi_.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, 10L);
            curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, 3L);
            curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, 10L);
        }
    }

    ~CurlFetcher() override { finish(); }

    Result<RangeBody> fetch_range(std::string const& address, std::uint64_t offset) override;

    Result<std::size_t> read(std::span<char> buffer);
    void paused_for(Clock::duration pause) { t_.user_paused += pause; }
    // May be called repeatedly: once active is false, it does nothing more. The body's destructor,
    // the next request and the fetcher's destructor all come through here.
    void finish() {
        if (t_.active && multi_ && easy_) {
            // A body read to its last byte may not be marked done yet; a
            // transfer removed before that loses its connection.
            if (!t_.done)
                perform_once();
            curl_multi_remove_handle(multi_.get(), easy_.get());
        }
        t_.active = false;
    }

private:
    void configure(std::string const& address, std::uint64_t offset);
    void perform_once();
    // Runs the transfer until `ready` holds, the transfer ends, or a time
    // limit passes (then an error text).
    template <class Ready>
    std::optional<std::string> drive(Ready ready);
    // Limits the whole body, not the gap between chunks. With a limit of 60 s and 20 s of reported
    // pauses, the body is overdue 80 s after its head.
    bool body_overdue(Clock::time_point now) const { return now - t_.head_at - t_.user_paused > body_limit_; }
    std::string body_timeout_text() const {
        return "the body did not arrive within " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(body_limit_).count()) + " s";
    }
    std::string error_text() const {
        if (t_.head_too_large)
            return "response head larger than 64 KiB";
        if (t_.error[0])
            return t_.error;
        return curl_easy_strerror(t_.result);
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);

    ProxyChoice proxy_;
    std::chrono::milliseconds body_limit_;
    std::unique_ptr<CURLM, MultiCleanup> multi_;
    std::unique_ptr<CURL, EasyCleanup> easy_;
    std::unique_ptr<curl_slist, ListCleanup> headers_;
    Transfer t_;
};

class CurlBody final : public BodyReader {
public:
    explicit CurlBody(CurlFetcher& fetcher) : fetcher_(fetcher) {}
    // Dropping the body mid-transfer closes its connection.
    ~CurlBody() override { fetcher_.finish(); }
    Result<std::size_t> read(std::span<char> buffer) override { return fetcher_.read(buffer); }
    void paused_for(Clock::duration pause) override { fetcher_.paused_for(pause); }

private:
    CurlFetcher& fetcher_;
};

// Receives one header line per call. Returning less than n aborts the transfer, which is how an
// oversized head ends. head_bytes counts interim heads too.
std::size_t CurlFetcher::on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto& t = static_cast<CurlFetcher*>(self)->t_;
    std::size_t const n = size * count;
    t.head_bytes += n;
    if (t.head_bytes > kMaxHead) {
        t.head_too_large = true;
        return 0;
    }
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A new response head (after a 1xx): only the final one counts.
        t.content_range.reset();
        t.status = 0;
        // "HTTP/1.1 206 Partial Content" has its first space at index 8, so the three characters
        // after it give 206. An unreadable code counts as 0, which does not complete the head.
        auto sp = line.find(' ');
        if (sp != std::string_view::npos)
            t.status = static_cast<long>(parse_u64(line.substr(sp + 1, 3)).value_or(0));
        return n;
    }
    if (line.empty()) {
        // A blank line ends a head, but after a 1xx another head follows. The final one starts the
        // body's time limit.
        if (t.status >= 200) {
            t.head_done = true;
            t.head_at = Clock::now();
        }
        return n;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos && !t.content_range && text::ascii_iequals(line.substr(0, colon), "content-range")) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        t.content_range = std::string(value);
    }
    return n;
}

std::size_t CurlFetcher::on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto& t = static_cast<CurlFetcher*>(self)->t_;
    std::size_t const n = size * count;
    // Held bytes must go out first to keep the order. Nothing is consumed here: libcurl delivers
    // the same data again after the transfer is unpaused.
    if (t.chunk_pos < t.chunk.size()) {
        t.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // With 10,000 bytes of room and 16,384 arriving, 10,000 go straight into the reader's buffer
    // and 6,384 are held. With no reader waiting, all are held.
    std::size_t taken = 0;
    if (t.dest) {
        taken = std::min(n, t.dest_size - t.dest_filled);
        std::memcpy(t.dest + t.dest_filled, data, taken);
        t.dest_filled += taken;
    }
    t.chunk.assign(data + taken, n - taken);
    t.chunk_pos = 0;
    return n;
}

void CurlFetcher::configure(std::string const& address, std::uint64_t offset) {
    CURL* h = easy_.get();
    // Clears the options of the previous request but keeps live connections, so everything below
    // is set each time.
    curl_easy_reset(h);
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_EXPECT_100_TIMEOUT_MS, 1000L);
    curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, 15L);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kBufferSize);
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kBufferSize);
    // An empty proxy text turns off libcurl's own reading of the environment,
    // whose order differs from ours.
    curl_easy_setopt(h, CURLOPT_PROXY, proxy_.proxy.c_str());
    if (!proxy_.no_proxy.empty())
        curl_easy_setopt(h, CURLOPT_NOPROXY, proxy_.no_proxy.c_str());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CurlFetcher::on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CurlFetcher::on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t_.error);
    // libcurl does not copy the header list, so it lives in a member for the whole transfer. The
    // old list is freed only after the reset above has dropped it from the handle.
    headers_.reset();
    if (auto range = range_header_value(offset)) {
        std::string const line = "Range: " + *range;
        headers_.reset(curl_slist_append(nullptr, line.c_str()));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_.get());
    }
}

// Advances the transfer without waiting, then empties the message queue, which is where the end of
// the transfer and its result are reported.
void CurlFetcher::perform_once() {
    int running = 0;
    curl_multi_perform(multi_.get(), &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_.get()) {
            t_.done = true;
            t_.result = msg->data.result;
        }
    }
}

template <class Ready>
std::optional<std::string> CurlFetcher::drive(Ready ready) {
    while (!ready() && !t_.done) {
        perform_once();
        if (ready() || t_.done)
            break;
        auto const now = Clock::now();
        if (!t_.head_done) {
            curl_off_t pretransfer = 0;
            curl_easy_getinfo(easy_.get(), CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
            // The pre-transfer time stays 0 until the connection is ready, so connecting is
            // bounded by its own 20 s limit and the 30 s for the head start afterwards.
            if (pretransfer > 0 && now - t_.started - std::chrono::microseconds(pretransfer) > kHeadTimeout)
                return "no response head within 30 s";
        } else if (body_overdue(now)) {
            return body_timeout_text();
        }
        // Wakes on network activity or after 100 ms, so the limits are checked even when nothing
        // arrives.
        curl_multi_poll(multi_.get(), nullptr, 0, 100, nullptr);
    }
    return std::nullopt;
}

Result<RangeBody> CurlFetcher::fetch_range(std::string const& address, std::uint64_t offset) {
    if (!multi_ || !easy_)
        return fail("network", address + ": the HTTP client could not start");
    // Ends the earlier transfer while t_ still describes it; the reset on the next line would lose
    // that it was active.
    finish();
    t_ = Transfer{};
    configure(address, offset);
    t_.started = Clock::now();
    if (curl_multi_add_handle(multi_.get(), easy_.get()) != CURLM_OK)
        return fail("network", address + ": the HTTP client could not start");
    t_.active = true;

    if (auto timeout = drive([this] { return t_.head_done; })) {
        finish();
        return fail("network", address + ": " + *timeout);
    }
    if (!t_.head_done) {
        std::string text = error_text();
        if (t_.result == CURLE_OK)
            text = "the response ended before its head";
        finish();
        return fail("network", address + ": " + text);
    }
    if (auto status = check_range_status(t_.status, address); !status) {
        finish();
        return fail(std::move(status.error()));
    }
    // A 200 carries the resource from its first byte whatever was asked, so the caller has to look
    // at the start returned here rather than assume its offset.
    std::uint64_t const start = t_.status == 200 ? 0 : content_range_start(t_.content_range, offset);
    return RangeBody{std::make_unique<CurlBody>(*this), start};
}

Result<std::size_t> CurlFetcher::read(std::span<char> buffer) {
    if (buffer.empty())
        return std::size_t{0};
    // Checked before handing out held bytes too: a body that keeps arriving
    // fills the buffer without drive() ever looking at the clock.
    if (t_.active && !t_.done && body_overdue(Clock::now()))
        return fail("network", body_timeout_text());
    std::size_t filled = std::min(buffer.size(), t_.chunk.size() - t_.chunk_pos);
    std::memcpy(buffer.data(), t_.chunk.data() + t_.chunk_pos, filled);
    t_.chunk_pos += filled;
    // Gathers the body's chunks until the buffer is full or the body ends.
    while (filled < buffer.size()) {
        if (!t_.active)
            return filled > 0 ? Result<std::size_t>(filled) : fail("network", "the body was closed");
        if (t_.done) {
            // Bytes already gathered go out before an error; the next read finds none and reports
            // it. After a normal end that read returns 0.
            if (t_.result == CURLE_OK || filled > 0)
                return filled;
            return fail("network", error_text());
        }
        t_.dest = buffer.data();
        t_.dest_size = buffer.size();
        t_.dest_filled = filled;
        std::optional<std::string> timeout;
        // The flag is cleared first, since unpausing may call on_body at once and set it again.
        // The held chunk is used up by now, or the buffer would be full, so on_body takes the
        // data.
        if (t_.paused) {
            t_.paused = false;
            // Hands the held chunk to the write callback at once.
            curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
        } else {
            timeout = drive([this] { return t_.dest_filled == t_.dest_size; });
        }
        filled = t_.dest_filled;
        // A later callback, such as one that finish() can cause, must not write into a buffer the
        // caller has taken back.
        t_.dest = nullptr;
        if (timeout)
            return fail("network", *timeout);
    }
    return filled;
}

}  // namespace

// The proxy variables are read once, here; later changes to the environment do not reach this
// fetcher.
std::unique_ptr<RangeFetcher> make_http_fetcher(EnvLookup const& env, std::chrono::milliseconds body_limit) {
    return std::make_unique<CurlFetcher>(choose_proxy(env), body_limit);
}

std::unique_ptr<RangeFetcher> make_http_fetcher() {
    return make_http_fetcher([](char const* name) -> std::optional<std::string> {
        if (char const* v = std::getenv(name))
            return std::string(v);
        return std::nullopt;
    });
}

}  // namespace zelvo::game
