#include "src/signin/window_adapter.h"

#include <chrono>
#include <future>

#include "src/shell/gate.h"

namespace zelvo::shell {

SigninWindowAdapter::SigninWindowAdapter(std::shared_ptr<webview::Window> window,
                                         std::optional<std::string> caller_address)
    : window_(std::move(window)), caller_address_(std::move(caller_address)) {}

bool SigninWindowAdapter::is_main_panel_window() const {
    auto address = caller_address_ ? caller_address_ : current_url();
    return address && shell::is_main_panel_window(window_->label(), *address);
}

std::optional<std::string> SigninWindowAdapter::current_url() const {
    if (window_->is_closed())
        return std::nullopt;
    return window_->url();
}

void SigninWindowAdapter::clear_browsing_data() {
    // Sign-outs run off the main thread; waiting here keeps the old session's
    // cookies from reaching the page that is loaded next.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    window_->clear_browsing_data([done](Result<void> const&) { done->set_value(); });
    finished.wait_for(std::chrono::seconds(5));
}

bool SigninWindowAdapter::navigate(std::string const& address) { return window_->navigate(address).has_value(); }

void SigninWindowAdapter::close_gate() { GATE_OPEN.store(false); }

}  // namespace zelvo::shell
