// What the sign-in commands and watchers need of a window; the webview layer
// adapts its windows to this.
#pragma once

#include <optional>
#include <string>

namespace zelvo::signin {

class SigninWindow {
public:
    virtual ~SigninWindow() = default;
    // The shell core's main-panel test over this window's label and address.
    virtual bool is_main_panel_window() const = 0;
    // Nothing once the window is gone.
    virtual std::optional<std::string> current_url() const = 0;
    // Failures are ignored by every caller, so none are reported.
    virtual void clear_browsing_data() = 0;
    // Whether the window accepted the navigation.
    virtual bool navigate(std::string const& address) = 0;
    // Stores false into the process-wide gate-open flag.
    virtual void close_gate() = 0;
};

}  // namespace zelvo::signin
