#include "src/shell/dispatcher.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelvo::shell {
namespace {

// Arguments that are not valid JSON (the bridge never sends such) read as no keys.
strict_json::Value parse_args(std::string const& text) {
    auto parsed = strict_json::parse(text);
    return parsed ? std::move(*parsed) : strict_json::Value{};
}

struct Table {
    std::vector<CommandEntry> by_name;

    Table() {
        for (auto family : {shell_commands(), signin_commands(), game_commands(), dorvan_commands(),
                            system_monitor_commands(), security_suite_commands(), terminal_commands(),
                            file_manager_commands(), remote_desktop_commands()})
            by_name.insert(by_name.end(), family.begin(), family.end());
        std::ranges::sort(by_name, {}, &CommandEntry::name);
    }
};

Table const& table() {
    static Table const instance;
    return instance;
}

// GTK calls us from C and tasks run on pool threads: nothing may escape a body.
void run(webview::Invocation& invocation, CommandEntry const& entry) noexcept {
    try {
        Call call(invocation);
        auto result = entry.handler(call);
        if (!call.deferred())
            answer(invocation, result);
    } catch (std::exception const& e) {
        invocation.reply.reject(std::string(invocation.command) + ": " + e.what());
    } catch (...) {
        invocation.reply.reject(std::string(invocation.command) + ": internal error");
    }
}

void settle(webview::Reply const& reply, Answer const& result) {
    if (result)
        reply.resolve(result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    else
        reply.reject(result.error().message);
}

}  // namespace

Call::Call(webview::Invocation& invocation)
    : invocation_(invocation), parsed_(parse_args(invocation.args_json)), args_(parsed_, invocation.command) {}

Result<std::string> Call::window_address() const {
    auto const& window = invocation_.window;
    if (!window || window->is_closed())
        return fail("window-closed", "the calling window is closed");
    return window->url();
}

namespace {

std::function<void()> settling(webview::Reply reply, std::function<Answer()> job) {
    return [reply = std::move(reply), job = std::move(job)]() mutable noexcept {
        std::optional<Answer> result;
        std::string failure = "blocking job failed";
        try {
            result = job();
        } catch (std::exception const& e) {
            failure += std::string(": ") + e.what();
        } catch (...) {
        }
        // What the job holds (a download's name, a lock) goes before the page
        // hears the answer, so its next call finds it free.
        job = nullptr;
        try {
            if (result)
                settle(reply, *result);
            else
                reply.reject(failure);
        } catch (...) {
            reply.reject("blocking job failed");
        }
    };
}

}  // namespace

Answer Call::answer_from_blocking(std::function<Answer()> job) {
    bool queued = invocation_.app.spawn_blocking(settling(invocation_.reply, std::move(job)));
    if (!queued)
        return fail("internal", "blocking job not started: the application is shutting down");
    deferred_ = true;
    return nlohmann::json(nullptr);
}

Answer Call::answer_in_lane(BlockingLane& lane, std::function<Answer()> job) {
    bool queued = lane.post(invocation_.app, settling(invocation_.reply, std::move(job)));
    if (!queued)
        return fail("internal", "blocking job not started: the application is shutting down");
    deferred_ = true;
    return nlohmann::json(nullptr);
}

std::span<CommandEntry const> command_table() { return table().by_name; }

CommandEntry const* find_command(std::string_view name) {
    auto const& entries = table().by_name;
    auto it = std::ranges::lower_bound(entries, name, {}, &CommandEntry::name);
    return it != entries.end() && it->name == name ? &*it : nullptr;
}

void answer(webview::Invocation& call, Answer const& result) { settle(call.reply, result); }

bool dispatch_command(webview::Invocation& call) {
    auto const* entry = find_command(call.command);
    if (entry == nullptr)
        return false;
    if (entry->runs == Runs::Main) {
        run(call, *entry);
        return true;
    }
    // The task owns the whole call, argument reading included.
    auto owned = std::make_shared<webview::Invocation>(std::move(call));
    bool queued = owned->app.spawn_task([owned, entry] { run(*owned, *entry); });
    if (!queued)
        owned->reply.reject(std::string(owned->command) + ": the application is shutting down");
    return true;
}

}  // namespace zelvo::shell
