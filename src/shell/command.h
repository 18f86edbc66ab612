// What every command shares: the call it handles, how its body answers, and
// where it runs.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string_view>

// Only declared here: a body that builds its answer includes the whole library.
#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "base/strict_json.h"
#include "src/shell/command_args.h"
#include "src/shell/lane.h"
#include "webview/app_handle.h"
#include "webview/invocation.h"

namespace zelvo::shell {

// A command's answer: a JSON value, or an error whose message is the text the
// page's promise is rejected with.
using Answer = Result<nlohmann::json>;

inline std::unexpected<Error> refuse(std::string text) { return fail("refused", std::move(text)); }

class Call {
public:
    explicit Call(webview::Invocation& invocation);

    std::string_view command() const { return invocation_.command; }
    CommandArgs const& args() const { return args_; }
    // Quiet once the application shuts down; threads copy it, never an App&.
    webview::AppHandle const& app() const { return invocation_.app; }
    webview::Window& window() const { return *invocation_.window; }
    std::shared_ptr<webview::Window> window_handle() const { return invocation_.window; }
    webview::CallContext const& caller() const { return invocation_.caller; }
    // The calling window's current address (not the calling document's), or
    // why it cannot be read.
    Result<std::string> window_address() const;

    // The shared state registered for T, read under the parameter name `field`.
    template <class T>
    Result<std::shared_ptr<T>> state(std::string_view field = "state") const {
        return invocation_.app.template state<T>(invocation_.command, field);
    }

    // Hands the rest of the call to the blocking pool: `job` runs there and
    // its answer settles the call, so the task thread is free at once. The
    // handler returns what this returns.
    Answer answer_from_blocking(std::function<Answer()> job);
    // The same, after the jobs that came before it in `lane`.
    Answer answer_in_lane(BlockingLane& lane, std::function<Answer()> job);
    bool deferred() const { return deferred_; }

private:
    webview::Invocation& invocation_;
    strict_json::Value parsed_;
    CommandArgs args_;
    bool deferred_ = false;
};

enum class Runs { Main, Task };

struct CommandEntry {
    std::string_view name;
    Runs runs;
    Answer (*handler)(Call&);
};

// Each family lists its commands; the dispatcher joins the lists.
std::span<CommandEntry const> shell_commands();
std::span<CommandEntry const> signin_commands();
std::span<CommandEntry const> game_commands();
std::span<CommandEntry const> dorvan_commands();
std::span<CommandEntry const> system_monitor_commands();
std::span<CommandEntry const> security_suite_commands();
std::span<CommandEntry const> terminal_commands();
std::span<CommandEntry const> file_manager_commands();
std::span<CommandEntry const> remote_desktop_commands();

}  // namespace zelvo::shell
