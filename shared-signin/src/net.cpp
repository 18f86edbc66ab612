/*
 * Sends the sign-in's POST requests and turns each reply into a typed value or a NetFailure. The
 * three calls that return a value share one path: json_post builds the request, the transport
 * sends it, read_json_reply judges status and body, and string_member picks out the fields.
 * Nothing is kept between calls and nothing is retried. logout_everywhere stands apart, as it
 * drops its outcome.
 */
#include "shared-signin/src/net.h"

namespace zelvo::signin {
namespace {

// Texts from a page may hold broken UTF-8; replacing beats throwing.
std::string compact(nlohmann::json const& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

HttpRequest json_post(std::string_view origin, std::string_view path, nlohmann::json const& body) {
    return HttpRequest{std::string(origin) + std::string(path), {}, compact(body)};
}

// The pointer returned points into v, so v must outlive its use. Arrays and scalars count as
// having no members.
nlohmann::json const* member(nlohmann::json const& v, char const* name) {
    if (!v.is_object())
        return nullptr;
    auto it = v.find(name);
    return it == v.end() ? nullptr : &*it;
}

// A member of another kind counts as absent: {"ticket":123} gives nothing, just as {} does.
std::optional<std::string> string_member(nlohmann::json const& v, char const* name) {
    auto m = member(v, name);
    if (!m || !m->is_string())
        return std::nullopt;
    return m->get<std::string>();
}

}  // namespace

// The bytes are read as unsigned because a signed char would make 0xC3 negative, and so below
// 0x20. Tab is refused along with CR, LF and NUL.
bool has_header_breaking_char(std::string_view value) {
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

NetResult<nlohmann::json> read_json_reply(Result<HttpResponse> const& reply) {
    if (!reply)
        return std::unexpected(NetFailure::Unavailable);
    long status = reply->status;
    // Judged before the body is looked at, so a 403 whose body never came is still Refused.
    if (status == 401 || status == 403)
        return std::unexpected(NetFailure::Refused);
    if (status < 200 || status > 299)
        return std::unexpected(NetFailure::Unavailable);
    if (!reply->body)
        return std::unexpected(NetFailure::BadReply);
    // With exceptions off, bad text gives a discarded value instead of a throw. An empty body, as
    // with a 204, ends here too. Any valid JSON passes, even [], so callers must check the shape.
    auto value = nlohmann::json::parse(*reply->body, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::unexpected(NetFailure::BadReply);
    return value;
}

NetResult<std::string> mint_panel_ticket(HttpTransport& http, std::string_view origin, std::string_view access) {
    // Refused before sending: such a token cannot be a header value.
    if (has_header_breaking_char(access))
        return std::unexpected(NetFailure::Unavailable);
    auto request = json_post(origin, "/api/sso/ticket", {{"panel", client_panel}});
    request.headers.emplace_back("Authorization", "Bearer " + std::string(access));
    auto value = read_json_reply(http.post(request));
    if (!value)
        return std::unexpected(value.error());
    // The length is counted in bytes: 15 is BadReply, 16 is accepted.
    auto ticket = string_member(*value, "ticket");
    if (!ticket || ticket->size() < 16)
        return std::unexpected(NetFailure::BadReply);
    return *ticket;
}

NetResult<ClientSession> exchange_session_ticket(HttpTransport& http, std::string_view origin,
                                                 std::string_view ticket) {
    auto value = read_json_reply(http.post(json_post(origin, "/api/sso/client-session", {{"ticket", ticket}})));
    if (!value)
        return std::unexpected(value.error());
    auto user = member(*value, "user");
    auto id = user ? string_member(*user, "id") : std::nullopt;
    auto token = string_member(*value, "token");
    auto refresh = string_member(*value, "refreshToken");
    // Only the id must be non-empty; empty token strings pass through to the caller.
    if (!id || id->empty() || !token || !refresh)
        return std::unexpected(NetFailure::BadReply);
    return ClientSession{std::move(*id), std::move(*token), std::move(*refresh)};
}

NetResult<RefreshedSession> refresh_session(HttpTransport& http, std::string_view origin,
                                            std::string_view refresh_token) {
    auto value =
        read_json_reply(http.post(json_post(origin, "/api/auth/refresh", {{"refreshToken", refresh_token}})));
    if (!value)
        return std::unexpected(value.error());
    auto token = string_member(*value, "token");
    auto refresh = string_member(*value, "refreshToken");
    // Both tokens are required, so a reply with just a new access token is BadReply and that token
    // is dropped.
    if (!token || !refresh)
        return std::unexpected(NetFailure::BadReply);
    return RefreshedSession{std::move(*token), std::move(*refresh)};
}

void logout_everywhere(HttpTransport& http, std::string_view origin, std::string_view refresh_token) {
    // Built by hand: nlohmann's object would sort the members.
    std::string body = "{\"everywhere\":true,\"refreshToken\":" + compact(nlohmann::json(refresh_token)) + "}";
    // Signing out here goes on whether the platform heard it or not.
    (void)http.post(HttpRequest{std::string(origin) + "/api/auth/logout", {}, std::move(body)});
}

}  // namespace zelvo::signin
