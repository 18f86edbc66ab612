#include "src/shell/gate.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "base/text.h"
#include "base/url.h"
#include "src/shell/panel_address.h"

namespace zelvo::shell {
namespace {

// Hosts agree when both have the same serialised host, or neither has one.
bool same_host(url::Url const& a, url::Url const& b) { return a.host == b.host; }

Result<void> open_or_show(webview::Window& caller, std::string_view origin, bool open) {
    if (!is_main_panel_caller(caller, origin))
        return fail("refused", "gate: not the application's own page");
    GATE_OPEN.exchange(open);
    GATE_SEEN.exchange(true);
    auto shown = caller.show();
    if (!shown)
        return fail(shown.error().code, shown.error().message);
    return {};
}

}  // namespace

bool is_main_panel_window(std::string_view label, std::string_view address) {
    auto current = url::parse(address);
    auto panel = url::parse(panel_start_address());
    if (!current || !panel)
        return false;
    if (current->scheme != "https")
        return false;
    if (!same_host(*current, *panel))
        return false;
    return label == "main";
}

bool is_main_panel_caller(webview::Window const& window, std::string_view document_origin) {
    return is_main_panel_window(window.label(), document_origin) && is_main_panel_window(window.label(), window.url());
}

Result<void> zelvo_gate_open(webview::Window& caller, std::string_view caller_origin) {
    return open_or_show(caller, caller_origin, true);
}

Result<void> zelvo_gate_show(webview::Window& caller, std::string_view caller_origin) {
    return open_or_show(caller, caller_origin, false);
}

Result<void> zelvo_app_ready(webview::Window& caller, std::string_view caller_origin) {
    if (!is_main_panel_caller(caller, caller_origin))
        return fail("refused", "ready: not the application's own page");
    APP_READY.exchange(true);
    return {};
}

std::string forced_offline_script(std::string_view display_name, std::string_view wall_script) {
    std::string script =
        "window.__ZV_GATE_FORCE_OFFLINE=true;window.__ZV_GATE_STARTED=false;window.__ZV_GATE_TITLE=";
    script += text::quoted_literal(display_name);
    script += ";\n";
    script += wall_script;
    return script;
}

void gate_watchdog(std::shared_ptr<webview::Window> main, webview::AppHandle app, std::string wall_script,
                   std::function<std::string()> display_name, GateTiming timing) {
    using clock = std::chrono::steady_clock;
    auto const start = clock::now();
    std::this_thread::sleep_for(timing.first_look);
    while (!APP_READY.load()) {
        if (std::chrono::duration_cast<std::chrono::seconds>(clock::now() - start) >= timing.limit)
            break;
        std::this_thread::sleep_for(timing.poll);
    }
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
    std::fprintf(stderr, "splash: closed after %lld ms (%s)\n", static_cast<long long>(elapsed),
                 APP_READY.load() ? "page ready" : "timeout");
    // From a watchdog thread with nobody to answer: a window already closed
    // has nothing left to show.
    if (!GATE_SEEN.load() && !APP_READY.load()) {
        (void)main->eval(forced_offline_script(display_name(), wall_script));
        (void)main->show();
        (void)main->focus();
    }
    if (auto splash = app.window("splash"))
        (void)splash->close();  // the same: nobody to answer
}

void gate_offline_fallback(std::shared_ptr<webview::Window> main, std::string wall_script,
                           std::function<std::string()> display_name, GateTiming timing) {
    std::this_thread::sleep_for(timing.fallback);
    // As in the watchdog: nobody to answer, a closed window shows nothing.
    if (!GATE_SEEN.load()) {
        (void)main->eval(forced_offline_script(display_name(), wall_script));
        (void)main->show();
    }
}

}  // namespace zelvo::shell
