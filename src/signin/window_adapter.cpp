/*
 * Answers the sign-in library's questions about one panel window by passing them on to the webview
 * window it shares ownership of, so a copy held by a blocking job keeps that window object alive.
 * A closed window has no address and fails the main-panel test. Clearing the browsing data blocks
 * its caller for up to five seconds.
 */
#include "src/signin/window_adapter.h"

#include <chrono>
#include <future>

#include "src/shell/gate.h"

namespace zelvo::shell {

SigninWindowAdapter::SigninWindowAdapter(std::shared_ptr<webview::Window> window,
                                         std::optional<std::string> caller_origin)
    : window_(std::move(window)), caller_origin_(std::move(caller_origin)) {}

bool SigninWindowAdapter::is_main_panel_window() const {
    if (caller_origin_)
        return !window_->is_closed() && shell::is_main_panel_caller(*window_, *caller_origin_);
    auto address = current_url();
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
    // The callback shares the promise, so a clear that ends after the five-second wait still has
    // one to set.
    window_->clear_browsing_data([done](Result<void> const&) { done->set_value(); });
    finished.wait_for(std::chrono::seconds(5));
}

bool SigninWindowAdapter::navigate(std::string const& address) { return window_->navigate(address).has_value(); }

void SigninWindowAdapter::close_gate() { GATE_OPEN.store(false); }

}  // namespace zelvo::shell
