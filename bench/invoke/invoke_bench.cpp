// Round trips per second of a trivial command through the whole bridge (page
// API, relay world, access check, handler, reply), and of a bare script message
// with reply and nothing else, measured one after the other in the same run.
// The bridge's calls pass the shell's own access check.
//
// The baseline drives WebKit directly: it is what the bridge is measured against.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "context/access_table.h"
#include "webview/gtk/gtk_app.h"

using namespace zelvo;
using namespace zelvo::webview;

namespace {

constexpr int kWarmup = 300;
constexpr int kRounds = 5;
constexpr int kPerRound = 2000;

// `call()` is one round trip; the best round counts, to damp scheduling noise.
std::string loop_script(std::string const& call, std::string const& report) {
    return "(async function(){"
           "for (let i = 0; i < " + std::to_string(kWarmup) + "; i++) await " + call + ";"
           "let best = 0;"
           "for (let r = 0; r < " + std::to_string(kRounds) + "; r++) {"
           "  const t0 = performance.now();"
           "  for (let i = 0; i < " + std::to_string(kPerRound) + "; i++) await " + call + ";"
           "  best = Math.max(best, " + std::to_string(kPerRound) + " * 1000 / (performance.now() - t0));"
           "}"
           + report + "})();";
}

struct Results {
    double bare = 0;
    double bridge = 0;
};

// The baseline's handler: answers the request text as it came.
gboolean on_bare(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    webkit_script_message_reply_return_value(reply, value);
    return TRUE;
}

gboolean on_bare_result(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply*, gpointer data) {
    auto* app = static_cast<App*>(data);
    static_cast<Results*>(g_object_get_data(G_OBJECT(gtk_settings_get_default()), "zelvo-bench"))->bare =
        jsc_value_to_double(value);
    // The bridge round follows in a window of the application.
    WindowOptions options;
    options.label = "bench";
    options.page = Page::asset("bench.html");
    options.inner_size = Size{400, 300};
    if (auto window = app->create_window(options); !window) {
        std::fprintf(stderr, "invoke_bench: %s\n", window.error().message.c_str());
        app->exit(1);
    }
    return FALSE;
}

}  // namespace

int main() {
    Results results;
    std::string const request = R"({"id":1,"cmd":"bench_noop","args":{}})";
    std::string const bridge_page =
        "<!doctype html><title>bench</title><script>" +
        loop_script("window.__ZELVO_SHELL__.core.invoke('bench_noop', {})",
                    "window.__ZELVO_SHELL__.core.invoke('bench_result', {per_second: best});") +
        "</script>";

    AppConfig config;
    config.product_name = "invoke-bench";
    config.version = "0";
    config.identifier = "test.zelvo.bench";
    // The shell's own access check, on a table granting the two commands to
    // the bench window on the asset origin.
    context::CommandAccessTable table;
    for (char const* command : {"bench_noop", "bench_result"}) {
        context::CommandGrant grant;
        grant.windows.push_back(*glob::Glob::compile("bench"));
        table.allowed[command].push_back(std::move(grant));
    }
    config.access_check = [&table](CallContext const& c) {
        return context::access_refusal(table, c.command, c.window_label, c.webview_label, c.origin);
    };
    config.assets = [&](AssetRequest const&) -> std::optional<AssetResponse> {
        return AssetResponse{200, bridge_page, "text/html", {}};
    };

    CommandHandler handler = [&](Invocation& call) {
        if (call.command == "bench_noop") {
            call.reply.resolve("null");
            return true;
        }
        if (call.command == "bench_result") {
            auto args = nlohmann::json::parse(call.args_json, nullptr, false);
            results.bridge = args.value("per_second", 0.0);
            call.reply.resolve("null");
            call.app.exit(0);
            return true;
        }
        return false;
    };

    SetupStep setup = [&](App& app) -> Result<void> {
        g_object_set_data(G_OBJECT(gtk_settings_get_default()), "zelvo-bench", &results);
        WebKitUserContentManager* manager = webkit_user_content_manager_new();
        webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bare", nullptr);
        g_signal_connect(manager, "script-message-with-reply-received::bare", G_CALLBACK(on_bare), nullptr);
        webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bareResult", nullptr);
        g_signal_connect(manager, "script-message-with-reply-received::bareResult", G_CALLBACK(on_bare_result),
                         &app);
        GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
        g_object_unref(manager);
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
        gtk_container_add(GTK_CONTAINER(window), view);
        gtk_widget_show_all(window);
        std::string page = "<!doctype html><title>bare</title><script>" +
                           loop_script("window.webkit.messageHandlers.bare.postMessage(" +
                                           nlohmann::json(request).dump() + ")",
                                       "window.webkit.messageHandlers.bareResult.postMessage(best);") +
                           "</script>";
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "about:blank");
        return {};
    };

    auto app = gtk::make_app(std::move(config), std::move(handler), std::move(setup));
    if (!app) {
        std::fprintf(stderr, "invoke_bench: %s\n", app.error().message.c_str());
        return 1;
    }
    int code = (*app)->run();
    if (code != 0 || results.bare <= 0 || results.bridge <= 0)
        return code ? code : 1;
    std::printf("bare script-message round trips/s: %.0f\n", results.bare);
    std::printf("bridge invoke round trips/s:       %.0f\n", results.bridge);
    std::printf("ratio bridge/bare:                 %.2f (aim: at least 0.80)\n", results.bridge / results.bare);
    return 0;
}
