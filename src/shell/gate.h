// The splash and sign-in gate hand-off: the process-wide flags, the three
// commands that set them, and the two timer threads that make sure the user is
// never left in front of a splash or an invisible window.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "webview/app.h"
#include "webview/window.h"

namespace zelvo::shell {

inline std::atomic<bool> GATE_OPEN{false};   // the wall let the panel through
inline std::atomic<bool> GATE_SEEN{false};   // the wall has reported at least once
inline std::atomic<bool> APP_READY{false};   // the panel page painted its first screen

// The application's own main panel page: label "main" and an https page on the
// panel host. Port, path, query and fragment are not compared.
bool is_main_panel_window(std::string_view label, std::string_view address);
// A call from the main panel page: the calling window passes the test on its
// current address, and the calling document's own origin passes it too, so
// neither a panel frame under a foreign page nor a foreign frame under the
// panel is taken for the panel.
bool is_main_panel_caller(webview::Window const& window, std::string_view document_origin);

// `caller_origin`: the calling document's own origin.
Result<void> zelvo_gate_open(webview::Window& caller, std::string_view caller_origin);
Result<void> zelvo_gate_show(webview::Window& caller, std::string_view caller_origin);
Result<void> zelvo_app_ready(webview::Window& caller, std::string_view caller_origin);

// The script that re-runs the wall in its offline state in the current document.
std::string forced_offline_script(std::string_view display_name, std::string_view wall_script);

struct GateTiming {
    std::chrono::milliseconds first_look{1500};
    std::chrono::milliseconds poll{100};
    std::chrono::seconds limit{8};
    std::chrono::seconds fallback{30};
};

// Thread bodies; each acts at most once and then ends.
void gate_watchdog(std::shared_ptr<webview::Window> main, webview::AppHandle app, std::string wall_script,
                   std::function<std::string()> display_name, GateTiming timing = {});
void gate_offline_fallback(std::shared_ptr<webview::Window> main, std::string wall_script,
                           std::function<std::string()> display_name, GateTiming timing = {});

}  // namespace zelvo::shell
