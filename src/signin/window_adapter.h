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
    // `caller_address`: for a command, the address of the calling document,
    // which the main-panel test uses in place of the window's current one.
    explicit SigninWindowAdapter(std::shared_ptr<webview::Window> window,
                                 std::optional<std::string> caller_address = std::nullopt);

    bool is_main_panel_window() const override;
    std::optional<std::string> current_url() const override;
    void clear_browsing_data() override;
    bool navigate(std::string const& address) override;
    void close_gate() override;

private:
    std::shared_ptr<webview::Window> window_;
    std::optional<std::string> caller_address_;
};

}  // namespace zelvo::shell
