// Test host for the webview layer's end-to-end test: opens `main` and `second`
// on the given panel address and answers a few test commands. Each page report
// is printed as one line "REPORT <window> <step> <json>" on standard output.
// Lines on standard input drive window operations from another thread (see
// run_operation); each answers "DONE <label> <op> <json>".
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <future>

#include <nlohmann/json.hpp>

#include "webview/gtk/gtk_app.h"

using namespace zelvo;
using namespace zelvo::webview;
using nlohmann::json;

namespace {

// The loop stops one short of the end, so a name given as the last argument, with no value after
// it, yields the fallback.
std::string arg(int argc, char** argv, std::string const& name, std::string fallback = "") {
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == name)
            return argv[i + 1];
    return fallback;
}

std::string with_role(std::string url, std::string const& role) {
    url += (url.find('?') == std::string::npos ? '?' : '&');
    return url + "role=" + role;
}

// Lines are printed from both the reader thread and the window callbacks; the lock keeps each one
// whole on standard output.
std::mutex out_mutex;

void print_line(std::string const& line) {
    std::scoped_lock lock(out_mutex);
    std::cout << line << std::endl;
}

// Takes the full snapshot that goes with each answer for a window that was found, so a test can
// see side effects of an operation and not just its result.
json state_of(Window& w) {
    auto size = w.inner_size();
    return json{{"maximized", w.is_maximized()}, {"minimized", w.is_minimized()},
                {"fullscreen", w.is_fullscreen()}, {"visible", w.is_visible()},
                {"focused", w.is_focused()},       {"decorated", w.is_decorated()},
                {"on_top", w.is_always_on_top()},  {"width", size.width},
                {"height", size.height},           {"title", w.title()},
                {"url", w.url()},                  {"closed", w.is_closed()}};
}

// "<op> <label> [args]": runs on the reader thread, so every call crosses to
// the main thread the way task commands do.
void run_operation(App& app, std::string const& line) {
    std::istringstream in(line);
    std::string op, label, rest;
    in >> op >> label;
    // Skipping whitespace first drops the gap after the label, and the remainder is kept with its
    // inner spaces: "title main My game" gives op "title", label "main" and rest "My game". With
    // nothing after the label, rest stays empty.
    std::getline(in >> std::ws, rest);
    // Handled before the window lookup because it needs no label, and it prints no DONE line.
    if (op == "exit") {
        app.exit(0);
        return;
    }
    auto window = app.window(label);
    if (!window) {
        print_line("DONE " + label + " " + op + " " + json{{"ok", false}, {"error", "no window"}}.dump());
        return;
    }
    // Only the exact word "on" switches a flag on; any other text, or none, switches it off.
    auto on = rest == "on";
    Result<void> done;
    if (op == "show") done = window->show();
    else if (op == "hide") done = window->hide();
    else if (op == "focus") done = window->focus();
    else if (op == "close") done = window->close();
    else if (op == "center") done = window->center();
    else if (op == "maximize") done = window->maximize();
    else if (op == "unmaximize") done = window->unmaximize();
    else if (op == "minimize") done = window->minimize();
    else if (op == "fullscreen") done = window->set_fullscreen(on);
    else if (op == "ontop") done = window->set_always_on_top(on);
    else if (op == "decorations") done = window->set_decorations(on);
    else if (op == "title") done = window->set_title(rest);
    else if (op == "eval") done = window->eval(rest);
    else if (op == "navigate") done = window->navigate(rest);
    else if (op == "html") done = window->load_html(rest, "about:blank");
    else if (op == "size") {
        // "size main 640 480" gives 640 by 480. A number missing from the line leaves its 0.
        double w = 0, h = 0;
        std::istringstream(rest) >> w >> h;
        done = window->set_inner_size(Size{w, h});
    } else if (op == "clear") {
        // Clearing reports through a callback, so the result travels back through a promise. The
        // callback shares ownership, which keeps the promise alive until set_value is done with
        // it. The wait blocks this reader thread, so later input lines are not handled until the
        // callback has run.
        auto finished = std::make_shared<std::promise<Result<void>>>();
        window->clear_browsing_data([finished](Result<void> r) { finished->set_value(std::move(r)); });
        done = finished->get_future().get();
    } else if (op == "state") {
        // Nothing to do here, as the answer below carries the state anyway.
        done = {};
    } else {
        done = fail("op", "unknown op");
    }
    // The state is read after the operation has returned, and also when it failed.
    json answer{{"ok", done.has_value()}, {"state", state_of(*window)}};
    if (!done)
        answer["error"] = done.error().message;
    print_line("DONE " + label + " " + op + " " + answer.dump());
}

}  // namespace

int main(int argc, char** argv) {
    std::string const panel_url = arg(argc, argv, "--url");
    std::string const panel_origin = arg(argc, argv, "--origin");
    // Both are required: the address is what the windows open, and the origin is what the access
    // check compares callers against.
    if (panel_url.empty() || panel_origin.empty()) {
        std::fputs("usage: webview_host --url <panel page> --origin <panel origin>\n", stderr);
        return 2;
    }

    AppConfig config;
    config.product_name = "Zelvo-games";
    config.version = "1.1.0";
    config.identifier = "test.zelvo.games";
    // Like the real table: the panel origin in known windows; test_caller is
    // open to every origin so the test can see how a foreign frame is named.
    config.access_check = [panel_origin](CallContext const& c) -> std::optional<std::string> {
        if (c.command == "test_caller")
            return std::nullopt;
        // An empty optional lets the call through, while a string refuses it with that text.
        // Origin and window label must both match, so a foreign frame inside "main" is refused
        // here.
        if (c.origin == panel_origin && (c.window_label == "main" || c.window_label == "second"))
            return std::nullopt;
        // The asset page needs just this one extra rule for its report, since its test_caller call
        // is already allowed above.
        if (c.origin == kAssetOrigin && c.window_label == "local" && c.command == "test_report")
            return std::nullopt;
        return "Command " + c.command + " not allowed by ACL";
    };

    // The program's own scheme: one page that reports how it is seen.
    config.assets = [](AssetRequest const& request) -> std::optional<AssetResponse> {
        if (request.path != "/asset.html")
            return std::nullopt;
        // The page first asks how the host sees it, then reports that answer together with its own
        // view. Dumping the address as JSON turns it into a quoted script string.
        std::string page =
            "<!doctype html><title>asset</title><script>"
            "__ZELVO_SHELL__.core.invoke('test_caller', {}).then(function (c) {"
            "  return __ZELVO_SHELL__.core.invoke('test_report', {step: 'asset', data: {caller: c,"
            "    secure: window.isSecureContext, opener: " + json(request.webview_address).dump() + "}});"
            "});</script>";
        return AssetResponse{200, page, "text/html", {{"X-Content-Type-Options", "nosniff"}}};
    };

    // Returns true once a branch has taken the call, even if its reply comes later from a task,
    // and false for a command name it does not know.
    CommandHandler handler = [](Invocation& call) {
        auto args = json::parse(call.args_json, nullptr, false);
        if (call.command == "test_echo") {
            call.reply.resolve(json{{"echo", args}}.dump());
        } else if (call.command == "test_fail") {
            call.reply.reject("test_fail: deliberate failure");
        } else if (call.command == "test_report") {
            // A report without "data" prints null, because operator[] on a non-const JSON object
            // adds the missing key with a null value.
            print_line("REPORT " + call.caller.window_label + " " + args.value("step", "?") + " " +
                       args["data"].dump());
            call.reply.resolve("null");
        } else if (call.command == "test_caller") {
            // Answered from a task so the reply crosses threads like real task commands.
            call.app.spawn_task([call] {
                // The task works on its own copy of call, since the handler may have returned by
                // the time this runs.
                json answer{{"origin", call.caller.origin},
                            {"address", call.caller.address},
                            {"window", call.caller.window_label},
                            {"webview_url", call.window ? call.window->url() : ""}};
                call.reply.resolve(answer.dump());
            });
        } else if (call.command == "test_emit_to") {
            // A missing payload is sent as null, for the same reason as in test_report.
            auto sent = call.app.emit_to(args.value("label", ""), args.value("event", ""), args["payload"].dump());
            sent ? call.reply.resolve("null") : call.reply.reject(sent.error().message);
        } else {
            return false;
        }
        return true;
    };

    // Runs with references to main's locals, which stay alive until run() returns. The first
    // window that cannot be created ends the setup with its error.
    SetupStep setup = [&](App& app) -> Result<void> {
        for (auto role : {"second", "main"}) {
            WindowOptions options;
            options.label = role;
            options.page = Page::remote(with_role(panel_url, role));
            options.title = std::string("webview e2e ") + role;
            // The role is wrapped in a std::string because comparing two char pointers would
            // compare addresses, not text.
            options.inner_size = Size{role == std::string("main") ? 900.0 : 500.0, 600};
            options.init_scripts = {"window.__E2E_INIT=1;"};
            auto window = app.create_window(options);
            if (!window)
                return fail(std::move(window.error()));
            std::string label = role;
            // The handler is registered on the window itself, so it holds a weak pointer; a shared
            // one could keep the window alive through its own callback.
            auto shown = std::weak_ptr<Window>(*window);
            (*window)->on_navigation_failed([label, shown](NavigationFailure const& f) {
                print_line("NAVFAIL " + label + " " +
                           json{{"kind", static_cast<int>(f.kind)}, {"code", f.code}, {"domain", f.domain},
                                {"address", f.address}}.dump());
                // A cancelled navigation is printed but gets no offline page. For other failures
                // the result is true only if the window still exists and the replacement page
                // could be loaded.
                if (f.kind == NavigationErrorKind::Cancelled)
                    return false;
                auto w = shown.lock();
                return w && w->load_html("<!doctype html><title>offline</title><p>offline</p>", "about:blank");
            });
            (*window)->on_closed([label] { print_line("CLOSED " + label); });
        }
        // A hidden third window that opens the page served by the assets callback. Its label has
        // to stay "local", as the access check names it.
        WindowOptions local;
        local.label = "local";
        local.page = Page::asset("asset.html");
        local.title = "webview e2e local";
        local.inner_size = Size{300, 200};
        local.visible = false;
        if (auto window = app.create_window(local); !window)
            return fail(std::move(window.error()));
        // Started after the three windows exist, so the first input line can already find them. It
        // is a separate thread because getline blocks, and detached so that nothing waits for
        // input to end. It uses app by reference, which must therefore outlive its operations.
        std::thread([&app] {
            std::string line;
            while (std::getline(std::cin, line))
                run_operation(app, line);
        }).detach();
        return {};
    };

    auto app = gtk::make_app(std::move(config), std::move(handler), std::move(setup));
    // Exit code 101 tells a failed start from 2, which means wrong arguments.
    if (!app) {
        std::fprintf(stderr, "webview_host: %s\n", app.error().message.c_str());
        return 101;
    }
    return (*app)->run();
}
