// The main window's own page for a failed navigation: a bilingual notice that
// the platform cannot be reached, with the error's code and a retry of the
// start address every 10 s. Pure: the webview side feeds it load failures and
// shows the HTML it answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo::shell {

// Numbers shown in the code line; the values of the Windows webview's
// navigation error status, so both builds show the same codes.
enum class WebErrorStatus : int {
    unknown = 0,
    certificate_common_name_is_incorrect = 1,
    certificate_expired = 2,
    client_certificate_contains_errors = 3,
    certificate_revoked = 4,
    certificate_is_invalid = 5,
    server_unreachable = 6,
    timeout = 7,
    invalid_server_response = 8,
    connection_aborted = 9,
    connection_reset = 10,
    disconnected = 11,
    cannot_connect = 12,
    host_name_not_resolved = 13,
    operation_canceled = 14,
    redirect_failed = 15,
    unexpected_error = 16,
    valid_authentication_credentials_required = 17,
    valid_proxy_authentication_required = 18,
};

// A load failure as WebKitGTK reports it: the GError's domain name
// (g_quark_to_string) and code. TLS failures reported through
// "load-failed-with-tls-errors" carry their GTlsCertificateFlags instead.
struct LoadFailure {
    std::string_view domain;
    int code = 0;
};

WebErrorStatus web_error_status(LoadFailure const& failure);
WebErrorStatus web_error_status_for_certificate(std::uint32_t tls_certificate_flags);

// "&", "<", ">" and the double quote, the ampersand first.
std::string escape_html(std::string_view text);

// A double-quoted script literal whose value is exactly `text`; it can end
// neither the string nor the script element.
std::string script_string_literal(std::string_view text);

std::string build_offline_page(std::string_view title, int status, std::string_view retry_address);

// What the main window's load-failed handler does. Owned by the handler for
// the life of the webview; install_offline_page (the GTK side) attaches it.
class OfflinePage {
public:
    OfflinePage(std::string display_name, std::string start_address);

    // The document to show in place of the failed page, or nothing for a
    // navigation that was cancelled (another one replaced it).
    std::optional<std::string> on_load_failed(WebErrorStatus status) const;

    std::string const& start_address() const { return start_address_; }

private:
    std::string display_name_;
    std::string start_address_;
};

}  // namespace zelvo::shell
