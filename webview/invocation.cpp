#include "webview/invocation.h"

#include <nlohmann/json.hpp>

namespace zelvo::webview {

struct Reply::State {
    std::string command;
    Sink sink;
    std::atomic<bool> done{false};

    bool settle(Outcome outcome) {
        if (done.exchange(true))
            return false;
        if (sink)
            sink(std::move(outcome));
        return true;
    }

    ~State() {
        if (!done.load())
            settle(Outcome{false, command + ": no answer"});
    }
};

Reply::Reply(std::string command, Sink sink) : state_(std::make_shared<State>()) {
    state_->command = std::move(command);
    state_->sink = std::move(sink);
}

bool Reply::resolve(std::string json_text) const {
    if (!state_)
        return false;
    // The answer is spliced into the reply unparsed: it must be one JSON value.
    if (!nlohmann::json::accept(json_text))
        return state_->settle(Outcome{false, state_->command + ": answer is not JSON"});
    return state_->settle(Outcome{true, std::move(json_text)});
}

bool Reply::reject(std::string error_text) const {
    return state_ && state_->settle(Outcome{false, std::move(error_text)});
}

bool Reply::settled() const { return state_ && state_->done.load(); }

}  // namespace zelvo::webview
