#include "shared-signin/src/jobs.h"

#include <iostream>
#include <mutex>

#include "shared-signin/src/folder.h"
#include "base/text.h"
#include "shared-signin/src/url.h"

namespace zelvo::signin {
namespace {

std::mutex sink_mutex;
std::function<void(std::string_view)> sink;

// Takes the ticket to a stored record: the common tail of mint and adopt.
Result<bool> redeem_ticket(SharedSignin const& ctx, std::string_view ticket) {
    auto session = exchange_session_ticket(*ctx.http, ctx.origin, ticket);
    if (!session)
        return std::unexpected(from_net_failure(session.error()));
    auto record = shared_record_new(std::move(session->user_id), std::move(session->refresh_token));
    if (!record)
        return std::unexpected(signin_error(codes::no_vault));
    if (!store_shared_record(*ctx.store, ctx.vault, shared_record_to_json(*record)))
        return std::unexpected(signin_error(codes::no_vault));
    return true;
}

void report(std::string_view job, Result<bool> const& result) {
    if (result)
        diagnostic(std::string(job) + ": shared record written");
    else
        diagnostic(std::string(job) + ": " + result.error().code);
}

}  // namespace

SharedSignin make_shared_signin() {
    SharedSignin ctx;
    ctx.dir = shared_signin_dir();
    ctx.vault = vault_ids();
    ctx.store = platform::make_os_credential_store();
    ctx.http = signin_http_client();
    ctx.origin = panel_origin();
    return ctx;
}

Error signin_error(std::string_view code) { return Error{std::string(code), std::string(code)}; }

Error from_net_failure(NetFailure f) {
    switch (f) {
    case NetFailure::Refused: return signin_error(codes::refused);
    case NetFailure::Unavailable: return signin_error(codes::unavailable);
    case NetFailure::BadReply: return signin_error(codes::bad_reply);
    }
    return signin_error(codes::unavailable);
}

void diagnostic(std::string_view text) {
    std::scoped_lock lock(sink_mutex);
    if (sink) {
        sink(text);
        return;
    }
    std::string line = "[zelvo-signin] " + std::string(text) + "\n";
    std::cerr << line << std::flush;
}

void set_diagnostic_sink(std::function<void(std::string_view)> s) {
    std::scoped_lock lock(sink_mutex);
    sink = std::move(s);
}

Result<bool> signin_mint_job(SharedSignin const& ctx, std::string_view access) {
    auto result = [&]() -> Result<bool> {
        if (text::trim(access).empty())
            return std::unexpected(signin_error(codes::bad_token));
        // A token with control characters could never be a header value.
        if (has_header_breaking_char(access))
            return std::unexpected(signin_error(codes::bad_token));
        auto lock = lock_device(ctx.dir, ctx.lock_timeout);
        if (!lock)
            return std::unexpected(signin_error(codes::busy));
        auto ticket = mint_panel_ticket(*ctx.http, ctx.origin, access);
        if (!ticket)
            return std::unexpected(from_net_failure(ticket.error()));
        return redeem_ticket(ctx, *ticket);
    }();
    report("mint", result);
    return result;
}

Result<bool> signin_adopt_job(SharedSignin const& ctx, std::string_view ticket) {
    auto result = [&]() -> Result<bool> {
        if (text::trim(ticket).empty())
            return std::unexpected(signin_error(codes::bad_ticket));
        auto lock = lock_device(ctx.dir, ctx.lock_timeout);
        if (!lock)
            return std::unexpected(signin_error(codes::busy));
        return redeem_ticket(ctx, ticket);
    }();
    report("adopt", result);
    return result;
}

Result<bool> shared_signout(SharedSignin const& ctx) {
    auto lock = lock_device(ctx.dir, ctx.lock_timeout);
    if (!lock)
        return std::unexpected(signin_error(codes::busy));
    auto record = read_shared_record(*ctx.store, ctx.vault);
    if (!record)
        return std::unexpected(signin_error(codes::no_vault));
    if (*record)
        logout_everywhere(*ctx.http, ctx.origin, (*record)->refresh_token);
    // Also when nothing readable was stored: that clears a broken entry.
    if (!delete_shared_record(*ctx.store, ctx.vault))
        return std::unexpected(signin_error(codes::no_vault));
    bump_signed_out_at(ctx.dir);
    return record->has_value();
}

Result<bool> signin_forget_job(SharedSignin const& ctx) {
    auto result = shared_signout(ctx);
    if (!result)
        diagnostic("forget: " + result.error().code);
    else
        diagnostic(*result ? "forget: record removed" : "forget: no record");
    return result;
}

}  // namespace zelvo::signin
