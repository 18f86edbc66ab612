// The shared sign-in's exchanges with the platform, over a small HTTP
// interface so that tests can script the platform's replies.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"

namespace zelvo::signin {

struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // beside the JSON content type
    std::string body;                                          // compact JSON
};

struct HttpResponse {
    long status = 0;
    // Nothing when the head came but the body could not be read in time.
    std::optional<std::string> body;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // A failure means that no reply head arrived (not sent, time-out, TLS...).
    virtual Result<HttpResponse> post(HttpRequest const& request) = 0;
};

inline constexpr char signin_user_agent[] = "ZelvoDesktop-Signin/0.1.0";
inline constexpr std::chrono::milliseconds signin_connect_timeout{4'000};
inline constexpr std::chrono::milliseconds signin_total_timeout{8'000};

// libcurl with the sign-in settings: user agent, time-outs, certificates
// checked, no redirects, HTTPS only; library defaults when those cannot be set.
std::shared_ptr<HttpTransport> signin_http_client();

enum class NetFailure { Refused, Unavailable, BadReply };

template <class T>
using NetResult = std::expected<T, NetFailure>;

struct ClientSession {
    std::string user_id;
    std::string token;
    std::string refresh_token;
};

struct RefreshedSession {
    std::string token;
    std::string refresh_token;
};

inline constexpr char client_panel[] = "mivo-desktop";

// Control characters would split or end the Authorization header.
bool has_header_breaking_char(std::string_view value);

NetResult<nlohmann::json> read_json_reply(Result<HttpResponse> const& reply);

// `origin` is "https://host" without a final slash.
NetResult<std::string> mint_panel_ticket(HttpTransport& http, std::string_view origin, std::string_view access);
NetResult<ClientSession> exchange_session_ticket(HttpTransport& http, std::string_view origin, std::string_view ticket);
// A wrongly shaped 2xx reply is BadReply, which callers treat as Unavailable.
NetResult<RefreshedSession> refresh_session(HttpTransport& http, std::string_view origin, std::string_view refresh_token);
void logout_everywhere(HttpTransport& http, std::string_view origin, std::string_view refresh_token);

}  // namespace zelvo::signin
