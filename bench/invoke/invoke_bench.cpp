// Round trips per second of a trivial command through the whole bridge (page
// API, web-process extension, access check, handler, reply), and of a bare
// script message with reply and nothing else. The bridge's calls pass the
// shell's own access check.
//
// The baseline drives WebKit directly: it is what the bridge is measured against.
// Between the two, the bridge's page API and extension answered by a native
// handler that does nothing else: what the page's side costs, apart from the
// shell's native side.
//
// The machine is shared: the three pages take turns, one round each, so a busy
// moment slows all three rather than one. Each page's best round counts.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "context/access_table.h"
#include "webview/gtk/bridge_setup.h"
#include "webview/gtk/bridge_wire.h"
#include "webview/gtk/gtk_app.h"
#include "webview/page_api.h"

using namespace zelvo;
using namespace zelvo::webview;
using zelvo::webview::gtk::add_bridge;
using zelvo::webview::gtk::load_bridge_extension;

namespace {

constexpr int kWarmup = 300;
constexpr int kRounds = 7;
constexpr int kPerRound = 2000;

enum Contender { kBare, kScripts, kBridge, kContenders };

// `call` is one round trip; `turn(x)` reports the last round's figure (0 for
// none) and settles when it is this page's turn again.
std::string loop_page(std::string const& title, std::string const& call, std::string const& turn) {
    return "<!doctype html><title>" + title + "</title><script>(async function(){"
           "for (let i = 0; i < " + std::to_string(kWarmup) + "; i++) await " + call + ";"
           "let last = 0;"
           "for (let r = 0; r <= " + std::to_string(kRounds) + "; r++) {"
           "  await " + turn + ";"
           "  const t0 = performance.now();"
           "  for (let i = 0; i < " + std::to_string(kPerRound) + "; i++) await " + call + ";"
           "  last = " + std::to_string(kPerRound) + " * 1000 / (performance.now() - t0);"
           "}})();</script>";
}

// Hands the turn from page to page. Main thread only.
class Turns {
public:
    explicit Turns(App& app) : app_(app) {}

    // Contender k finished a round (per_second > 0) or its warm-up; `go`
    // starts its next round.
    void arrived(Contender k, double per_second, std::function<void()> go) {
        waiting_[k] = std::move(go);
        if (per_second > 0) {
            best_[k] = std::max(best_[k], per_second);
            ++rounds_[k];
        }
        if (current_ < 0) {
            // Measuring starts once every page has warmed up.
            for (auto const& w : waiting_)
                if (!w)
                    return;
            give(kBare);
            return;
        }
        if (k != current_)
            return;
        auto const next = static_cast<Contender>((current_ + 1) % kContenders);
        if (rounds_[next] == kRounds) {
            app_.exit(0);
            return;
        }
        give(next);
    }

    double best(Contender k) const { return best_[k]; }

private:
    void give(Contender k) {
        current_ = k;
        auto go = std::move(waiting_[k]);
        waiting_[k] = nullptr;
        go();
    }

    App& app_;
    int current_ = -1;
    std::array<std::function<void()>, kContenders> waiting_{};
    std::array<double, kContenders> best_{};
    std::array<int, kContenders> rounds_{};
};

Turns* g_turns = nullptr;

// The turn is answered later, outside its message handler: in a context of our own.
void answer_later(WebKitScriptMessageReply* reply) {
    static JSCContext* const own = jsc_context_new();
    JSCValue* null_value = jsc_value_new_null(own);
    webkit_script_message_reply_return_value(reply, null_value);
    g_object_unref(null_value);
    webkit_script_message_reply_unref(reply);
}

gboolean on_turn(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer contender) {
    auto* held = webkit_script_message_reply_ref(reply);
    g_turns->arrived(static_cast<Contender>(GPOINTER_TO_INT(contender)), jsc_value_to_double(value),
                     [held] { answer_later(held); });
    return TRUE;
}

// The baseline's handler: answers the request text as it came.
gboolean on_bare(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    webkit_script_message_reply_return_value(reply, value);
    return TRUE;
}

// The extension's call answered with as little as a reply can be.
gboolean on_scripts_call(WebKitWebView*, WebKitUserMessage* call, gpointer) {
    char const* text = g_variant_get_string(webkit_user_message_get_parameters(call), nullptr);
    std::string const answer = encode_bridge_reply(bridge_request_id(text), Outcome{true, "null"});
    GVariant* text_value = g_variant_new_string(answer.c_str());
    webkit_user_message_send_reply(call, webkit_user_message_new(gtk::kReplyMessage, text_value));
    return TRUE;
}

// A view of its own, on a user content manager the caller has set up, with
// the "turn" handler of contender k.
GtkWidget* bare_window(WebKitUserContentManager* manager, Contender k, std::string const& page) {
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "turn", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::turn", G_CALLBACK(on_turn), GINT_TO_POINTER(k));
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "about:blank");
    return view;
}

constexpr char kTurn[] = "window.webkit.messageHandlers.turn.postMessage(last)";

void open_bare(std::string const& request) {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bare", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::bare", G_CALLBACK(on_bare), nullptr);
    bare_window(manager, kBare,
                loop_page("bare", "window.webkit.messageHandlers.bare.postMessage(" + nlohmann::json(request).dump() + ")",
                          kTurn));
    g_object_unref(manager);
}

void open_scripts() {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    add_bridge(manager, page_api_script());
    auto const page = loop_page("scripts", "window.__ZELVO_SHELL__.core.invoke('bench_noop', {})", kTurn);
    GtkWidget* view = bare_window(manager, kScripts, page);
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_scripts_call), nullptr);
    g_object_unref(manager);
}

}  // namespace

int main() {
    std::string const request = R"({"id":1,"cmd":"bench_noop","args":{}})";
    std::string const bridge_page =
        loop_page("bench", "window.__ZELVO_SHELL__.core.invoke('bench_noop', {})",
                  "window.__ZELVO_SHELL__.core.invoke('bench_turn', {per_second: last})");

    AppConfig config;
    config.product_name = "invoke-bench";
    config.version = "0";
    config.identifier = "test.zelvo.bench";
    // The shell's own access check, on a table granting the two commands to
    // the bench window on the asset origin.
    context::CommandAccessTable table;
    for (char const* command : {"bench_noop", "bench_turn"}) {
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
        if (call.command == "bench_turn") {
            auto args = nlohmann::json::parse(call.args_json, nullptr, false);
            g_turns->arrived(kBridge, args.value("per_second", 0.0), [reply = call.reply] { reply.resolve("null"); });
            return true;
        }
        return false;
    };

    std::unique_ptr<Turns> turns;
    SetupStep setup = [&](App& app) -> Result<void> {
        turns = std::make_unique<Turns>(app);
        g_turns = turns.get();
        // The default context's views: the bare page and the page API answered at once.
        if (auto loaded = load_bridge_extension(webkit_web_context_get_default()); !loaded)
            return std::unexpected(loaded.error());
        open_bare(request);
        open_scripts();
        WindowOptions options;
        options.label = "bench";
        options.page = Page::asset("bench.html");
        options.inner_size = Size{400, 300};
        if (auto window = app.create_window(options); !window)
            return std::unexpected(window.error());
        return {};
    };

    auto app = gtk::make_app(std::move(config), std::move(handler), std::move(setup));
    if (!app) {
        std::fprintf(stderr, "invoke_bench: %s\n", app.error().message.c_str());
        return 1;
    }
    int code = (*app)->run();
    if (code != 0 || !turns)
        return code ? code : 1;
    double const bare = turns->best(kBare), scripts = turns->best(kScripts), bridge = turns->best(kBridge);
    if (bare <= 0 || scripts <= 0 || bridge <= 0)
        return 1;
    std::printf("bare script-message round trips/s: %.0f\n", bare);
    std::printf("page side only round trips/s:      %.0f\n", scripts);
    std::printf("bridge invoke round trips/s:       %.0f\n", bridge);
    std::printf("ratio bridge/bare:                 %.2f (aim: at least 0.80)\n", bridge / bare);
    std::printf("ratio scripts/bare:                %.2f (what the page API and extension cost)\n", scripts / bare);
    std::printf("ratio bridge/scripts:              %.2f (what the native side costs)\n", bridge / scripts);
    return 0;
}
