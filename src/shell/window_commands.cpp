#include "src/shell/window_commands.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/process.h"
#include "base/text.h"
#include "base/url.h"
#include "platform/environment.h"
#include "src/shell/panel_address.h"
#include "web/page_scripts.h"

namespace zelvo::shell {
namespace {

double clamped(std::optional<double> value, double fallback, double low, double high) {
    if (!value || std::isnan(*value))
        return fallback;
    return std::min(std::max(*value, low), high);
}

// Window managers apply state changes later than the request returns; the
// next step (a size, a centring) is only right once the change has landed.
template <class Done>
void wait_until(Done done, std::chrono::milliseconds limit) {
    auto const end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

Answer null_or(Result<void> const& done) {
    if (!done)
        return std::unexpected(done.error());
    return nlohmann::json(nullptr);
}

// Both addresses parsed; the candidate is https on the panel's host.
bool same_panel_host(url::Url const& candidate, url::Url const& panel) {
    return candidate.scheme == "https" && candidate.host && panel.host && *candidate.host == *panel.host;
}

}  // namespace

std::string default_window_title() { return "\u0632\u0644\u0648\u0648"; }

std::string window_error_text(Error const& error) { return error.message; }

std::optional<WindowOp> parse_window_op(std::string_view op) {
    static constexpr std::pair<std::string_view, WindowOp> kOps[] = {
        {"size", WindowOp::Size},           {"close", WindowOp::Close},
        {"front", WindowOp::Front},         {"ontop", WindowOp::OnTop},
        {"notontop", WindowOp::NotOnTop},   {"framed", WindowOp::Framed},
        {"frameless", WindowOp::Frameless}, {"maximize", WindowOp::Maximize},
        {"minimize", WindowOp::Minimize},   {"fullscreen", WindowOp::Fullscreen},
    };
    for (auto const& [name, value] : kOps)
        if (name == op)
            return value;
    return std::nullopt;
}

webview::Size control_size(std::optional<double> width, std::optional<double> height) {
    return {clamped(width, 1280, 320, 7680), clamped(height, 800, 240, 4320)};
}

webview::Size new_window_size(std::optional<double> width, std::optional<double> height) {
    return {clamped(width, 1280, 480, 7680), clamped(height, 800, 360, 4320)};
}

std::string window_label(std::optional<std::string> const& label) {
    std::string kept;
    if (label) {
        for (char c : *label) {
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-';
            if (!ok)
                continue;
            kept += c;
            if (kept.size() == 48)
                break;
        }
    }
    return kept.empty() ? std::string(kDefaultWindowLabel) : kept;
}

Result<void> run_window_op(webview::Window& window, WindowOp op, webview::Size size,
                           std::chrono::milliseconds state_wait) {
    switch (op) {
    case WindowOp::Size: {
        // Leaving full screen and maximized are steps towards the size; the
        // size itself is the outcome the page is answered with.
        (void)window.set_fullscreen(false);
        wait_until([&] { return !window.is_fullscreen(); }, state_wait);
        (void)window.unmaximize();
        wait_until([&] { return !window.is_maximized(); }, state_wait);
        ZELVO_CHECK(window.set_inner_size(size));
        wait_until(
            [&] {
                auto now = window.inner_size();
                return std::abs(now.width - size.width) < 1 && std::abs(now.height - size.height) < 1;
            },
            state_wait);
        // The window manager may place the window itself; the size stands.
        (void)window.center();
        return {};
    }
    case WindowOp::Close:
        return window.close();
    case WindowOp::Front:
        // Showing an already shown window is no failure; focus answers.
        (void)window.show();
        return window.focus();
    case WindowOp::OnTop:
        return window.set_always_on_top(true);
    case WindowOp::NotOnTop:
        return window.set_always_on_top(false);
    case WindowOp::Framed:
        return window.set_decorations(true);
    case WindowOp::Frameless:
        return window.set_decorations(false);
    case WindowOp::Maximize:
        return window.maximize();
    case WindowOp::Minimize:
        return window.minimize();
    case WindowOp::Fullscreen:
        return window.set_fullscreen(true);
    }
    return {};
}

std::string further_window_script(std::string_view panel_address, std::string_view bridge) {
    return "window.__ZV_PANEL_URL=" + text::quoted_literal(panel_address) + ";\n" + std::string(bridge);
}

Result<void> open_window(webview::AppHandle const& app, OpenWindowRequest const& request, std::string_view panel_address,
                         std::string_view bridge) {
    auto panel = url::parse(panel_address);
    if (!panel)
        return refuse("zelvo_open_window: no panel address");
    auto target = url::parse(request.url);
    if (!target)
        return refuse("zelvo_open_window: bad address");
    if (!same_panel_host(*target, *panel))
        return refuse("zelvo_open_window: foreign host refused");

    std::string label = window_label(request.label);
    // The window exists either way; a window manager that keeps it back is
    // not a failure of the open.
    auto bring_forward = [](webview::Window& window) {
        (void)window.show();
        (void)window.focus();
    };
    if (auto existing = app.window(label)) {
        bring_forward(*existing);
        return {};
    }

    webview::WindowOptions options;
    options.label = label;
    options.page = webview::Page::remote(target->href());
    options.title = request.title ? *request.title : default_window_title();
    options.inner_size = new_window_size(request.width, request.height);
    options.focused = true;
    options.init_scripts.push_back(further_window_script(panel->href(), bridge));
    auto built = app.create_window(std::move(options));
    if (!built) {
        // Two opens with one label can race past the lookup above; the one
        // that lost brings the winner's window forward.
        if (built.error().code == "label-taken") {
            if (auto existing = app.window(label)) {
                bring_forward(*existing);
                return {};
            }
        }
        return refuse(window_error_text(built.error()));
    }
    (void)(*built)->focus();  // as bring_forward: the window is open
    return {};
}

Result<void> open_app_window(std::string_view url, std::string_view panel_address,
                             std::function<Result<std::filesystem::path>()> const& program) {
    auto panel = url::parse(panel_address);
    if (!panel)
        return refuse("zelvo_open_app_window: no panel address");
    auto target = url::parse(url);
    if (!target)
        return refuse("bad address");
    if (!same_panel_host(*target, *panel))
        return refuse("foreign host refused");
    ZELVO_TRY(path, program());
    process::Command command;
    command.program = path.string();
    command.args = {target->href()};
    command.out = process::Stream::Inherit;
    command.err = process::Stream::Inherit;
    auto started = process::start_detached(std::move(command));
    if (!started)
        return refuse(started.error().message);
    return {};
}

Result<std::filesystem::path> running_program_path() {
    auto path = platform::running_executable();
    if (!path)
        return refuse("the path of this program is unknown");
    return *path;
}

Answer zelvo_window_ctl(Call& call) {
    ZELVO_TRY(op_text, call.args().text("op"));
    ZELVO_TRY(width, call.args().optional_number("width"));
    ZELVO_TRY(height, call.args().optional_number("height"));
    auto op = parse_window_op(op_text);
    if (!op)
        return refuse("zelvo_window_ctl: unknown op");
    return null_or(run_window_op(call.window(), *op, control_size(width, height)));
}

Answer zelvo_open_window(Call& call) {
    OpenWindowRequest request;
    ZELVO_TRY(url, call.args().text("url"));
    ZELVO_TRY(width, call.args().optional_number("width"));
    ZELVO_TRY(height, call.args().optional_number("height"));
    ZELVO_TRY(label, call.args().optional_text("label"));
    ZELVO_TRY(title, call.args().optional_text("title"));
    request = {std::move(url), width, height, std::move(label), std::move(title)};
    return null_or(open_window(call.app(), request, panel_start_address(), web::bridge_script()));
}

Answer zelvo_open_app_window(Call& call) {
    ZELVO_TRY(url, call.args().text("url"));
    return null_or(open_app_window(url, panel_start_address(), running_program_path));
}

}  // namespace zelvo::shell
