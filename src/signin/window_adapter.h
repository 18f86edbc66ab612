// The sign-in code's view of a panel window, over the webview layer's window.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "shared-signin/shared_signin.h"
#include "webview/window.h"

namespace zelvo::shell {

class SigninWindowAdapter final : public signin::SigninWindow {
public:
    // `caller_origin`: for a command, the calling document's own origin, which
    // the main-panel test checks beside the window's current address.
    explicit SigninWindowAdapter(std::shared_ptr<webview::Window> window,
                                 std::optional<std::string> caller_origin = std::nullopt);

    bool is_main_panel_window() const override;
    std::optional<std::string> current_url() const override;
    void clear_browsing_data() override;
    bool navigate(std::string const& address) override;
    void close_gate() override;

private:
    std::shared_ptr<webview::Window> window_;
    std::optional<std::string> caller_origin_;
};

}  // namespace zelvo::shell
