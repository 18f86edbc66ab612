// The only file of the shared sign-in that includes curl.
#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "shared-signin/src/net.h"

namespace zelvo::signin {
namespace {

// Sends each request as one blocking HTTPS POST on a curl handle of its own and sorts the outcome
// into three: status with body, status without body, or an error when no reply came.
// signin_http_client sets curl up first, then tries the sign-in settings on a spare handle, and
// the result decides which limits the transport uses for all its requests.
struct CurlCleanup { void operator()(CURL* h) const { curl_easy_cleanup(h); } };
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;
struct SlistFree { void operator()(curl_slist* l) const { curl_slist_free_all(l); } };
using Slist = std::unique_ptr<curl_slist, SlistFree>;

// A reply body is a few hundred bytes; a far larger one is not a reply of ours.
constexpr std::size_t max_body = 1 << 20;

struct Sink {
    std::string body;
    bool overflow = false;
};

// Answering fewer bytes than offered makes curl end the transfer with a write error. The status is
// known by then, so post returns it without a body. A body of exactly 1,048,576 bytes still
// passes; one more byte stops it.
size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    size_t n = size * count;
    if (sink->body.size() + n > max_body) {
        sink->overflow = true;
        return 0;
    }
    sink->body.append(data, n);
    return n;
}

// Callers that arrive at the same time wait until the one initialization is done.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

class CurlTransport final : public HttpTransport {
public:
    explicit CurlTransport(bool defaults) : defaults_(defaults) {}

    Result<HttpResponse> post(HttpRequest const& request) override {
        CurlHandle h(curl_easy_init());
        if (!h)
            return fail("unavailable", "cannot start a transfer");
        Slist headers;
        // On failure curl leaves the old list as it was, and headers still owns it. On success the
        // old pointer must be released before the reset: appending to a non-empty list returns the
        // same head, so a plain reset would free the list just extended.
        auto add = [&](std::string const& line) -> bool {
            curl_slist* next = curl_slist_append(headers.get(), line.c_str());
            if (!next)
                return false;
            headers.release();
            headers.reset(next);
            return true;
        };
        // "Expect:" without a value removes the header curl may add to larger posts, which would
        // make it wait for a 100 Continue before sending the body.
        if (!add("Content-Type: application/json") || !add("Expect:"))
            return fail("unavailable", "cannot build the request");
        for (auto const& [name, value] : request.headers)
            if (!add(name + ": " + value))
                return fail("unavailable", "cannot build the request");

        Sink sink;
        CURL* c = h.get();
        curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
        // Keeps curl from using signals for its timeouts, which does not suit a process with
        // several threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // curl keeps only this pointer and does not copy the body; the request outlives the
        // blocking transfer below. The explicit size lets a body hold NUL bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
        // A redirect comes back as its own 3xx status, so the headers and body are not sent on to
        // another address.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
        if (defaults_) {
            curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 30'000L);
        } else {
            curl_easy_setopt(c, CURLOPT_USERAGENT, signin_user_agent);
            // Connecting counts towards the total time as well. The casts matter because curl
            // reads these variadic arguments as long.
            curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(signin_connect_timeout.count()));
            curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(signin_total_timeout.count()));
        }

        CURLcode rc = curl_easy_perform(c);
        long status = 0;
        // Stays 0 when no status line arrived, for example when the connection or the TLS
        // handshake failed.
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        // Error statuses such as 401 or 500 end up here too; curl treats them as finished
        // transfers unless told otherwise.
        if (rc == CURLE_OK)
            return HttpResponse{status, std::move(sink.body)};
        // A head that came in counts as a reply whose body could not be read.
        if (status != 0)
            return HttpResponse{status, std::nullopt};
        // curl's text names the host or the cause, never a header value.
        return fail("unavailable", curl_easy_strerror(rc));
    }

private:
    bool defaults_;
};

// Only sets options and sends nothing; the first one refused gives false.
bool settings_apply() {
    CurlHandle h(curl_easy_init());
    if (!h)
        return false;
    CURL* c = h.get();
    return curl_easy_setopt(c, CURLOPT_USERAGENT, signin_user_agent) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 4000L) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 8000L) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
}

}  // namespace

// The initialization has to come before settings_apply, which already creates a handle. A failed
// try still yields a transport, one with curl's own user agent setting and a 30-second limit.
std::shared_ptr<HttpTransport> signin_http_client() {
    global_init();
    return std::make_shared<CurlTransport>(!settings_apply());
}

}  // namespace zelvo::signin
