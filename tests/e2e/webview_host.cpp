// Test host for the webview layer's end-to-end test: opens `main` and `second`
// on the given panel address and answers a few test commands. Each page report
// is printed as one line "REPORT <window> <step> <json>" on standard output.
#include <cstdio>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "webview/gtk/gtk_app.h"

using namespace zelvo;
using namespace zelvo::webview;
using nlohmann::json;

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    std::string const panel_url = arg(argc, argv, "--url");
    std::string const panel_origin = arg(argc, argv, "--origin");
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
        if (c.origin == panel_origin && (c.window_label == "main" || c.window_label == "second"))
            return std::nullopt;
        return "Command " + c.command + " not allowed by ACL";
    };

    CommandHandler handler = [](Invocation& call) {
        auto args = json::parse(call.args_json, nullptr, false);
        if (call.command == "test_echo") {
            call.reply.resolve(json{{"echo", args}}.dump());
        } else if (call.command == "test_fail") {
            call.reply.reject("test_fail: deliberate failure");
        } else if (call.command == "test_report") {
            std::cout << "REPORT " << call.caller.window_label << ' ' << args.value("step", "?") << ' '
                      << args["data"].dump() << std::endl;
            call.reply.resolve("null");
        } else if (call.command == "test_caller") {
            // Answered from a task so the reply crosses threads like real task commands.
            call.app->tasks().spawn([call] {
                json answer{{"origin", call.caller.origin},
                            {"address", call.caller.address},
                            {"window", call.caller.window_label},
                            {"webview_url", call.window ? call.window->url() : ""}};
                call.reply.resolve(answer.dump());
            });
        } else if (call.command == "test_emit_to") {
            auto sent = call.app->emit_to(args.value("label", ""), args.value("event", ""), args["payload"].dump());
            sent ? call.reply.resolve("null") : call.reply.reject(sent.error().message);
        } else {
            return false;
        }
        return true;
    };

    SetupStep setup = [&](App& app) -> Result<void> {
        for (auto role : {"second", "main"}) {
            WindowOptions options;
            options.label = role;
            options.page = Page::remote(with_role(panel_url, role));
            options.title = std::string("webview e2e ") + role;
            options.inner_size = Size{role == std::string("main") ? 900.0 : 500.0, 600};
            options.init_scripts = {"window.__E2E_INIT=1;"};
            auto window = app.create_window(options);
            if (!window)
                return fail(std::move(window.error()));
        }
        return {};
    };

    auto app = gtk::make_app(std::move(config), std::move(handler), std::move(setup));
    if (!app) {
        std::fprintf(stderr, "webview_host: %s\n", app.error().message.c_str());
        return 101;
    }
    return (*app)->run();
}
