#include "src/shell/offline_page.h"

#include <cstdio>
#include <utility>

namespace zelvo::shell {
namespace {

using S = WebErrorStatus;

// GLib's numbering of the GIOError, GResolverError, GTlsError and libsoup's
// SoupSessionError codes that a page load can end with.
namespace gio {
constexpr int cancelled = 19, timed_out = 24, host_not_found = 28, host_unreachable = 37,
              network_unreachable = 38, connection_refused = 39, proxy_failed = 40,
              proxy_auth_failed = 41, proxy_need_auth = 42, connection_closed = 44, not_connected = 45;
}
namespace tls {
constexpr int bad_certificate = 2, not_tls = 3, certificate_required = 5;
}
namespace soup {
constexpr int parsing = 0, encoding = 1, too_many_redirects = 2, redirect_bad_uri = 5;
}
namespace webkit {
constexpr int network_transport = 300, network_unknown_protocol = 301, network_cancelled = 302;
constexpr int policy_restricted_port = 103;
}

S io_status(int code) {
    switch (code) {
    case gio::cancelled: return S::operation_canceled;
    case gio::timed_out: return S::timeout;
    case gio::host_not_found: return S::host_name_not_resolved;
    case gio::host_unreachable:
    case gio::network_unreachable: return S::server_unreachable;
    case gio::connection_refused:
    case gio::proxy_failed: return S::cannot_connect;
    case gio::proxy_auth_failed:
    case gio::proxy_need_auth: return S::valid_proxy_authentication_required;
    case gio::connection_closed: return S::connection_reset;
    case gio::not_connected: return S::disconnected;
    default: return S::unknown;
    }
}

S tls_status(int code) {
    switch (code) {
    case tls::bad_certificate: return S::certificate_is_invalid;
    case tls::not_tls: return S::invalid_server_response;
    case tls::certificate_required: return S::client_certificate_contains_errors;
    default: return S::connection_aborted;
    }
}

S soup_status(int code) {
    if (code == soup::parsing || code == soup::encoding)
        return S::invalid_server_response;
    if (code >= soup::too_many_redirects && code <= soup::redirect_bad_uri)
        return S::redirect_failed;
    return S::unexpected_error;
}

S webkit_network_status(int code) {
    switch (code) {
    case webkit::network_cancelled:
    // A scheme the webview does not load (a link to "mailto:"): the panel stays.
    case webkit::network_unknown_protocol: return S::operation_canceled;
    case webkit::network_transport: return S::cannot_connect;
    default: return S::unexpected_error;
    }
}

S webkit_policy_status(int code) {
    // A blocked port is the one policy error about reaching a server. The
    // others (an address the webview cannot show, a download, a refused
    // navigation) leave the current document as it was: nothing went offline.
    return code == webkit::policy_restricted_port ? S::cannot_connect : S::operation_canceled;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

constexpr std::string_view kStyle =
    "html,body{margin:0;height:100%;background:#0b1220;color:#e6edf6;"
    "font-family:Vazirmatn,\"Segoe UI\",Tahoma,sans-serif}"
    "main{min-height:100%;display:flex;flex-direction:column;align-items:center;"
    "justify-content:center;gap:14px;padding:24px;text-align:center}"
    "h1{font-size:22px;margin:0}"
    "p{margin:0;color:#9fb0c8;line-height:1.9;max-width:520px}"
    ".en{direction:ltr;font-size:13px;color:#7f8ea6}"
    "button{margin-top:8px;padding:10px 26px;border-radius:12px;border:0;background:#2f8f5b;"
    "color:#fff;font-size:15px;cursor:pointer}"
    "small{color:#56657d;direction:ltr}";

}  // namespace

WebErrorStatus web_error_status(LoadFailure const& failure) {
    if (failure.domain == "WebKitNetworkError")
        return webkit_network_status(failure.code);
    if (failure.domain == "WebKitPolicyError")
        return webkit_policy_status(failure.code);
    if (failure.domain == "g-io-error-quark")
        return io_status(failure.code);
    if (failure.domain == "g-resolver-error-quark")
        return S::host_name_not_resolved;
    if (failure.domain == "g-tls-error-quark")
        return tls_status(failure.code);
    if (failure.domain == "soup-session-error-quark")
        return soup_status(failure.code);
    return S::unknown;
}

WebErrorStatus web_error_status_for_certificate(std::uint32_t flags) {
    constexpr std::uint32_t bad_identity = 1u << 1, not_activated = 1u << 2, expired = 1u << 3,
                            revoked = 1u << 4;
    if (flags & revoked)
        return S::certificate_revoked;
    if (flags & (expired | not_activated))
        return S::certificate_expired;
    if (flags & bad_identity)
        return S::certificate_common_name_is_incorrect;
    return S::certificate_is_invalid;
}

std::string escape_html(std::string_view text) {
    std::string out(text);
    replace_all(out, "&", "&amp;");
    replace_all(out, "<", "&lt;");
    replace_all(out, ">", "&gt;");
    replace_all(out, "\"", "&quot;");
    return out;
}

std::string script_string_literal(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '<': out += "\\u003c"; break;
        default:
            // U+2028 and U+2029 end a line in older script engines.
            if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                i += 2;
            } else if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

std::string build_offline_page(std::string_view title, int status, std::string_view retry_address) {
    std::string const t = escape_html(title);
    std::string const code = escape_html("کدِ خطا · error " + std::to_string(status));
    std::string page;
    page += "<!DOCTYPE html>\n<html lang=\"fa\" dir=\"rtl\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n";
    page += "<title>" + t + "</title>\n";
    page += "<style>";
    page += kStyle;
    page += "</style>\n</head>\n<body>\n<main>\n";
    page += "<div style=\"font-size:44px\">\xF0\x9F\x93\xA1</div>\n";
    page += "<h1>" + t + "</h1>\n";
    page += "<p>به کارسازِ زلوو دسترسی نیست. پیوندِ اینترنت را بررسی کنید؛ هر ده ثانیه خودمان دوباره "
            "می\xE2\x80\x8C"
            "کوشیم.</p>\n";
    page += "<p class=\"en\">The Zelvo server cannot be reached. Check the internet connection \xE2\x80\x94 "
            "we retry every 10 seconds.</p>\n";
    page += "<button id=\"r\">دوباره بکوش · Retry</button>\n";
    page += "<small>" + code + "</small>\n";
    page += "</main>\n<script>\n";
    // The timer stops once a retry has begun, so it cannot cut short a retry
    // that is still loading; a failed retry builds a fresh page.
    page += "var U=" + script_string_literal(retry_address) + ";\n";
    page += "var T=0;function go(){clearInterval(T);location.replace(U);}\n";
    page += "document.getElementById('r').onclick=go;T=setInterval(go,10000);\n";
    page += "</script>\n</body>\n</html>\n";
    return page;
}

OfflinePage::OfflinePage(std::string display_name, std::string start_address)
    : display_name_(std::move(display_name)), start_address_(std::move(start_address)) {}

std::optional<std::string> OfflinePage::on_load_failed(WebErrorStatus status) const {
    if (status == WebErrorStatus::operation_canceled)
        return std::nullopt;
    return build_offline_page(display_name_, static_cast<int>(status), start_address_);
}

}  // namespace zelvo::shell
