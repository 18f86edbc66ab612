// The sign-in commands: the shell's side (window test, threads) around the
// shared sign-in library's jobs.
#include "shared-signin/shared_signin.h"
#include "src/shell/command.h"
#include "src/shell/panel_address.h"
#include "src/signin/window_adapter.h"

namespace zelvo::shell {
namespace {

// The library answers a bare code as its error; the page sees that code.
Answer pass(signin::Answer answer) {
    if (!answer)
        return refuse(answer.error().code);
    return std::move(*answer);
}

SigninWindowAdapter caller_window(Call const& call) {
    return SigninWindowAdapter(call.window_handle(), call.caller().origin);
}

signin::SharedSignin context() { return signin::make_shared_signin(); }

Answer signin_state(Call& call) { return pass(signin::zelvo_signin_state(caller_window(call), context)); }

// The jobs wait for the device lock, the platform and the browsing-data
// clear: they run on the blocking pool and answer from there.
Answer signin_forget_here(Call& call) {
    return call.answer_from_blocking([window = caller_window(call)]() mutable {
        return pass(signin::zelvo_signin_forget_here(window, context, std::string(panel_start_address())));
    });
}

Answer signin_forget(Call& call) {
    return call.answer_from_blocking([] { return pass(signin::zelvo_signin_forget(context)); });
}

Answer signin_mint(Call& call) {
    ZELVO_TRY(access, call.args().text("access"));
    return call.answer_from_blocking([window = caller_window(call), access = std::move(access)] {
        return pass(signin::zelvo_signin_mint(window, context, access));
    });
}

Answer signin_share(Call& call) {
    ZELVO_TRY(ticket, call.args().text("ticket"));
    return call.answer_from_blocking([window = caller_window(call), ticket = std::move(ticket)] {
        return pass(signin::zelvo_signin_share(window, context, ticket));
    });
}

constexpr CommandEntry kCommands[] = {
    {"zelvo_signin_state", Runs::Main, signin_state},
    {"zelvo_signin_forget_here", Runs::Task, signin_forget_here},
    {"zelvo_signin_forget", Runs::Task, signin_forget},
    {"zelvo_signin_mint", Runs::Task, signin_mint},
    {"zelvo_signin_share", Runs::Task, signin_share},
};

}  // namespace

std::span<CommandEntry const> signin_commands() { return kCommands; }

}  // namespace zelvo::shell
