// Round trips per second of a trivial command through the whole bridge (page
// API, relay world, access check, handler, reply), and of a bare script message
// with reply and nothing else, measured one after the other in the same run.
// The bridge's calls pass the shell's own access check.
//
// The baseline drives WebKit directly: it is what the bridge is measured against.
// Between the two, the bridge's own page scripts (page API and relay world)
// answered by a native handler that does nothing else: what the scripts cost,
// apart from the shell's native side.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "context/access_table.h"
#include "webview/gtk/gtk_app.h"
#include "webview/page_api.h"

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
    double scripts = 0;
    double bridge = 0;
};

Results& results_of_run() {
    return *static_cast<Results*>(g_object_get_data(G_OBJECT(gtk_settings_get_default()), "zelvo-bench"));
}

// A view of its own, on a user content manager the caller has set up.
GtkWidget* bare_window(WebKitUserContentManager* manager, std::string const& page) {
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "about:blank");
    return window;
}

// The baseline's handler: answers the request text as it came.
gboolean on_bare(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    webkit_script_message_reply_return_value(reply, value);
    return TRUE;
}

// The relay's message answered with as little as a reply can be.
gboolean on_scripts_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    char* text = jsc_value_to_string(value);
    std::string const answer = encode_bridge_reply(bridge_request_id(text), Outcome{true, "null"});
    g_free(text);
    JSCValue* answer_value = jsc_value_new_string(jsc_value_get_context(value), answer.c_str());
    webkit_script_message_reply_return_value(reply, answer_value);
    g_object_unref(answer_value);
    return TRUE;
}

void open_bridge_window(App& app) {
    WindowOptions options;
    options.label = "bench";
    options.page = Page::asset("bench.html");
    options.inner_size = Size{400, 300};
    if (auto window = app.create_window(options); !window) {
        std::fprintf(stderr, "invoke_bench: %s\n", window.error().message.c_str());
        app.exit(1);
    }
}

gboolean on_scripts_result(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply*, gpointer data) {
    results_of_run().scripts = jsc_value_to_double(value);
    open_bridge_window(*static_cast<App*>(data));
    return FALSE;
}

gboolean on_bare_result(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply*, gpointer data) {
    results_of_run().bare = jsc_value_to_double(value);
    // The page scripts' round follows, in a view of their own.
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    std::string const world(kScriptWorld), handler(kMessageHandler);
    webkit_user_content_manager_add_script(
        manager, webkit_user_script_new_for_world(relay_script().c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr,
                                                  nullptr));
    webkit_user_content_manager_add_script(
        manager, webkit_user_script_new(page_api_script().c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(), world.c_str());
    g_signal_connect(manager, ("script-message-with-reply-received::" + handler).c_str(), G_CALLBACK(on_scripts_call),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "scriptsResult", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::scriptsResult", G_CALLBACK(on_scripts_result),
                     data);
    bare_window(manager, "<!doctype html><title>scripts</title><script>" +
                             loop_script("window.__ZELVO_SHELL__.core.invoke('bench_noop', {})",
                                         "window.webkit.messageHandlers.scriptsResult.postMessage(best);") +
                             "</script>");
    g_object_unref(manager);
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
        std::string page = "<!doctype html><title>bare</title><script>" +
                           loop_script("window.webkit.messageHandlers.bare.postMessage(" +
                                           nlohmann::json(request).dump() + ")",
                                       "window.webkit.messageHandlers.bareResult.postMessage(best);") +
                           "</script>";
        bare_window(manager, page);
        g_object_unref(manager);
        return {};
    };

    auto app = gtk::make_app(std::move(config), std::move(handler), std::move(setup));
    if (!app) {
        std::fprintf(stderr, "invoke_bench: %s\n", app.error().message.c_str());
        return 1;
    }
    int code = (*app)->run();
    if (code != 0 || results.bare <= 0 || results.scripts <= 0 || results.bridge <= 0)
        return code ? code : 1;
    std::printf("bare script-message round trips/s: %.0f\n", results.bare);
    std::printf("page scripts only round trips/s:   %.0f\n", results.scripts);
    std::printf("bridge invoke round trips/s:       %.0f\n", results.bridge);
    std::printf("ratio bridge/bare:                 %.2f (aim: at least 0.80)\n", results.bridge / results.bare);
    std::printf("ratio scripts/bare:                %.2f (what the two script worlds cost)\n",
                results.scripts / results.bare);
    std::printf("ratio bridge/scripts:              %.2f (what the native side costs)\n",
                results.bridge / results.scripts);
    return 0;
}
