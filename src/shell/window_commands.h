// Window commands: changing the calling window, opening further panel windows
// in this process, and opening a panel address in a second shell process.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "src/shell/command.h"
#include "webview/app.h"
#include "webview/window.h"

namespace zelvo::shell {

inline constexpr char kDefaultWindowLabel[] = "zelvo-game";

// The title of a further window opened without one.
std::string default_window_title();
// The text a page gets when a window cannot be built.
std::string window_error_text(Error const& error);

enum class WindowOp { Size, Close, Front, OnTop, NotOnTop, Framed, Frameless, Maximize, Minimize, Fullscreen };

// Exact, case-sensitive spelling; none for anything else.
std::optional<WindowOp> parse_window_op(std::string_view op);

// The size "size" sets: 1280 x 800 by default, within 320..7680 x 240..4320.
webview::Size control_size(std::optional<double> width, std::optional<double> height);
// The size of a new further window: 1280 x 800 by default, within 480..7680 x 360..4320.
webview::Size new_window_size(std::optional<double> width, std::optional<double> height);

// ASCII letters, digits, '_' and '-' of `label`, at most 48; "zelvo-game" when
// none is given or none remains.
std::string window_label(std::optional<std::string> const& label);

// How long an operation waits for the window manager to report a state change
// that the next operation depends on.
inline constexpr std::chrono::milliseconds kStateChangeWait{1000};

// Runs `op` on `window`; answers the failure the op reports.
Result<void> run_window_op(webview::Window& window, WindowOp op, webview::Size size,
                           std::chrono::milliseconds state_wait = kStateChangeWait);

// The script a further window starts every document with.
std::string further_window_script(std::string_view panel_address, std::string_view bridge);

struct OpenWindowRequest {
    std::string url;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<std::string> label;
    std::optional<std::string> title;
};

// Opens a further window on the panel host, or shows and focuses the window
// that already has the label. Error messages are the page's texts.
Result<void> open_window(webview::AppHandle const& app, OpenWindowRequest const& request, std::string_view panel_address,
                         std::string_view bridge);

// Starts `program` with the normalised address as its one argument.
Result<void> open_app_window(std::string_view url, std::string_view panel_address,
                             std::function<Result<std::filesystem::path>()> const& program);

// The running program's own path.
Result<std::filesystem::path> running_program_path();

Answer zelvo_window_ctl(Call& call);
Answer zelvo_open_window(Call& call);
Answer zelvo_open_app_window(Call& call);

}  // namespace zelvo::shell
