// The shared sign-in library's public face for the shell: the page's
// commands, the start-up hand-off, the signed-out watch, the focus hook and
// the window-less switches over SigninWindow. The rest of the library under
// src/ is its own.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shared-signin/src/jobs.h"
#include "shared-signin/src/window.h"

namespace zelvo::signin {

// The signed-out marker value this process has last acted on.
extern std::atomic<std::int64_t> LAST_SIGNED_OUT_AT;

// Raises `last` to `marker` when it is lower; true for the one caller that
// raised it, however many threads ask for the same marker at once.
bool take_signed_out_marker(std::atomic<std::int64_t>& last, std::int64_t marker);

// Off only when ZELVO_SHARED_SIGNIN holds "0" after trimming; read each call.
bool shared_signin_enabled();

// A command's JSON answer, or its error code as the error.
using Answer = Result<nlohmann::json>;

// The commands' bodies; the shell runs all but the state command on its
// blocking pool. `make` builds the context and is called only when needed.
using ContextFactory = std::function<SharedSignin()>;
Answer zelvo_signin_state(SigninWindow const& window, ContextFactory const& make);
Answer zelvo_signin_mint(SigninWindow const& window, ContextFactory const& make, std::string_view access);
Answer zelvo_signin_share(SigninWindow const& window, ContextFactory const& make, std::string_view ticket);
Answer zelvo_signin_forget(ContextFactory const& make);
// `panel_start_address` is the build's panel address shown after sign-out.
Answer zelvo_signin_forget_here(SigninWindow& window, ContextFactory const& make,
                                std::string const& panel_start_address);
Answer run_signin_forget(ContextFactory const& make);

enum class StartOutcome { Handoff, Off, NoRecord, Refused, Offline, Busy, NoVault };
char const* start_outcome_code(StartOutcome outcome);

struct StartResult {
    StartOutcome outcome;
    std::string address;  // for the main window
};
StartResult shared_signin_start_with(std::string const& start_address, ContextFactory const& make);
// The address the main window opens: the hand-off address or the start address.
std::string shared_signin_start(std::string const& start_address);

// Signs the window out when another app bumped the marker; false once the
// window is gone.
bool handle_signed_out_elsewhere(SigninWindow& window, std::string const& start_address);

inline constexpr std::chrono::milliseconds signin_watch_period{1'500};
// A thread body: checks every period until the window is gone.
void shared_signin_watch(std::shared_ptr<SigninWindow> window, std::string start_address,
                         std::chrono::milliseconds period = signin_watch_period);
// For the main window's focus events.
void signin_focus_hook(SigninWindow& window, std::string const& start_address, bool focused);

// Runs --zelvo-signin-state or --zelvo-signout when one is among the
// arguments and answers the exit code; nothing when neither is.
std::optional<int> run_signin_switches(std::span<std::string const> args, ContextFactory const& make,
                                       std::ostream& out, std::ostream& err);
std::optional<int> run_signin_switches(std::span<std::string const> args);

}  // namespace zelvo::signin
