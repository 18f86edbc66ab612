#include "shared-signin/shared_signin.h"

#include <cstdlib>
#include <iostream>
#include <thread>

#include "shared-signin/src/folder.h"
#include "base/text.h"
#include "base/url.h"
#include "shared-signin/src/url.h"

namespace zelvo::signin {

std::atomic<std::int64_t> LAST_SIGNED_OUT_AT{0};

namespace {

Answer refuse_caller() { return std::unexpected(signin_error("no")); }

Answer to_answer(Result<bool> const& r) {
    if (!r)
        return std::unexpected(r.error());
    return nlohmann::json(*r);
}

// A job that throws did not complete: the shell answers "worker" for it.
template <class F>
Answer guarded(F&& job) {
    try {
        return to_answer(job());
    } catch (...) {
        return std::unexpected(signin_error(codes::worker));
    }
}

}  // namespace

bool shared_signin_enabled() {
    char const* v = std::getenv("ZELVO_SHARED_SIGNIN");
    if (!v || !valid_utf8(v))
        return true;
    return text::trim(v) != "0";
}

Answer zelvo_signin_state(SigninWindow const& window, ContextFactory const& make) {
    if (!window.is_main_panel_window())
        return refuse_caller();
    if (!shared_signin_enabled())
        return nlohmann::json{{"signed_in", false}};
    auto ctx = make();
    auto record = read_shared_record(*ctx.store, ctx.vault);
    return nlohmann::json{{"signed_in", record && record->has_value()}};
}

Answer zelvo_signin_mint(SigninWindow const& window, ContextFactory const& make, std::string_view access) {
    if (!window.is_main_panel_window())
        return refuse_caller();
    if (!shared_signin_enabled())
        return nlohmann::json(false);
    return guarded([&] { return signin_mint_job(make(), access); });
}

Answer zelvo_signin_share(SigninWindow const& window, ContextFactory const& make, std::string_view ticket) {
    if (!window.is_main_panel_window())
        return refuse_caller();
    if (!shared_signin_enabled())
        return nlohmann::json(false);
    return guarded([&] { return signin_adopt_job(make(), ticket); });
}

Answer run_signin_forget(ContextFactory const& make) {
    if (!shared_signin_enabled())
        return nlohmann::json(false);
    return guarded([&] { return signin_forget_job(make()); });
}

Answer zelvo_signin_forget(ContextFactory const& make) { return run_signin_forget(make); }

Answer zelvo_signin_forget_here(SigninWindow& window, ContextFactory const& make,
                                std::string const& panel_start_address) {
    if (!window.is_main_panel_window())
        return refuse_caller();
    auto answer = run_signin_forget(make);
    if (!answer)
        return answer;  // this window keeps its cookies and page
    LAST_SIGNED_OUT_AT.store(read_signed_out_at(shared_signin_dir()));
    diagnostic("forget: this app clears its cookies now");
    window.clear_browsing_data();
    window.close_gate();
    window.navigate(panel_start_address);
    return answer;
}

char const* start_outcome_code(StartOutcome outcome) {
    switch (outcome) {
    case StartOutcome::Handoff: return "handoff";
    case StartOutcome::Off: return "off";
    case StartOutcome::NoRecord: return "no-record";
    case StartOutcome::Refused: return "refused";
    case StartOutcome::Offline: return "offline";
    case StartOutcome::Busy: return "busy";
    case StartOutcome::NoVault: return "no-vault";
    }
    return "offline";
}

namespace {

// Steps 4 to 10 of the hand-off, under the device lock; the ticket on success.
std::expected<std::string, StartOutcome> renew_and_mint(SharedSignin const& ctx) {
    auto lock = lock_device(ctx.dir, ctx.lock_timeout);
    if (!lock)
        return std::unexpected(StartOutcome::Busy);
    auto record = read_shared_record(*ctx.store, ctx.vault);
    if (!record)
        return std::unexpected(StartOutcome::NoVault);
    if (!*record)
        return std::unexpected(StartOutcome::NoRecord);
    auto refreshed = refresh_session(*ctx.http, ctx.origin, (*record)->refresh_token);
    if (!refreshed) {
        if (refreshed.error() == NetFailure::Refused) {
            // Refused stands whether or not the dead record could be removed.
            (void)delete_shared_record(*ctx.store, ctx.vault);
            return std::unexpected(StartOutcome::Refused);
        }
        return std::unexpected(StartOutcome::Offline);
    }
    auto renewed = shared_record_new((*record)->user_id, refreshed->refresh_token);
    if (!renewed)
        return std::unexpected(StartOutcome::NoVault);
    if (!store_shared_record(*ctx.store, ctx.vault, shared_record_to_json(*renewed)))
        return std::unexpected(StartOutcome::NoVault);
    auto ticket = mint_panel_ticket(*ctx.http, ctx.origin, refreshed->token);
    if (!ticket) {
        if (ticket.error() == NetFailure::Refused) {
            // As above: refused either way.
            (void)delete_shared_record(*ctx.store, ctx.vault);
            return std::unexpected(StartOutcome::Refused);
        }
        return std::unexpected(StartOutcome::Offline);
    }
    return *ticket;
}

}  // namespace

StartResult shared_signin_start_with(std::string const& start_address, ContextFactory const& make) {
    if (!shared_signin_enabled()) {
        diagnostic("start: off");
        return {StartOutcome::Off, start_address};
    }
    auto ctx = make();
    LAST_SIGNED_OUT_AT.store(read_signed_out_at(ctx.dir));
    auto ticket = renew_and_mint(ctx);  // the lock is released inside
    if (!ticket) {
        diagnostic(std::string("start: own sign-in (") + start_outcome_code(ticket.error()) + ")");
        return {ticket.error(), start_address};
    }
    diagnostic("start: shared session \u2192 ticket hand-off");
    return {StartOutcome::Handoff, session_url(ctx.origin, *ticket, next_path(start_address))};
}

std::string shared_signin_start(std::string const& start_address) {
    return shared_signin_start_with(start_address, make_shared_signin).address;
}

bool take_signed_out_marker(std::atomic<std::int64_t>& last, std::int64_t marker) {
    std::int64_t seen = last.load();
    while (seen < marker)
        if (last.compare_exchange_weak(seen, marker))
            return true;
    return false;
}

bool handle_signed_out_elsewhere(SigninWindow& window, std::string const& start_address) {
    std::int64_t marker = read_signed_out_at(shared_signin_dir());
    if (take_signed_out_marker(LAST_SIGNED_OUT_AT, marker)) {
        diagnostic("signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
        window.clear_browsing_data();
        window.close_gate();
        if (url::parse(start_address))
            return window.navigate(start_address);
    }
    return window.current_url().has_value();
}

void shared_signin_watch(std::shared_ptr<SigninWindow> window, std::string start_address,
                         std::chrono::milliseconds period) {
    for (;;) {
        std::this_thread::sleep_for(period);
        if (!handle_signed_out_elsewhere(*window, start_address))
            return;
    }
}

void signin_focus_hook(SigninWindow& window, std::string const& start_address, bool focused) {
    // A window gone is the watcher's business, not the focus change's.
    if (focused)
        (void)handle_signed_out_elsewhere(window, start_address);
}

std::optional<int> run_signin_switches(std::span<std::string const> args, ContextFactory const& make,
                                       std::ostream& out, std::ostream& err) {
    bool signout = false, state = false;
    for (auto const& a : args) {
        signout = signout || a == "--zelvo-signout";
        state = state || a == "--zelvo-signin-state";
    }
    if (state) {
        auto ctx = make();
        auto record = read_shared_record(*ctx.store, ctx.vault);
        out << "shared sign-in: " << (record && record->has_value() ? "signed in" : "signed out") << "\n"
            << std::flush;
        return 0;
    }
    if (!signout)
        return std::nullopt;
    Result<bool> result = std::unexpected(signin_error(codes::worker));
    try {
        result = shared_signout(make());
    } catch (...) {
    }
    if (!result) {
        err << "shared sign-in: sign-out failed (" << result.error().code << ")\n" << std::flush;
        return 2;
    }
    out << "shared sign-in: signed out (" << (*result ? "record removed" : "no record") << ")\n" << std::flush;
    return 0;
}

std::optional<int> run_signin_switches(std::span<std::string const> args) {
    return run_signin_switches(args, make_shared_signin, std::cout, std::cerr);
}

}  // namespace zelvo::signin
