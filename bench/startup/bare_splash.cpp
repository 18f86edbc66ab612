// The yardstick for bench/startup: bare WebKitGTK windows doing what the
// shell's start-up does and nothing else. A splash window showing the same
// splash page, with the splash window's settings; with a panel address, also
// a hidden main window loading that page, which a document-start script
// shows once the platform confirms the session (the same GET the shell's
// sign-in wall makes); the splash closes as the shell's does.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

// The wall's check, reduced to its request and its answer.
constexpr char kGate[] = R"JS((function () {
  if (window.top !== window) return;
  fetch("/api/entitlements/me", { method: "GET", headers: { "Accept": "application/json" },
                                  credentials: "include", cache: "no-store" })
    .then(function (res) { return res.ok ? res.json() : null; })
    .then(function (body) {
      if (body && body.user && body.user.id) window.webkit.messageHandlers.bareGate.postMessage("open");
    }, function () {});
})();)JS";

struct Windows {
    GtkWidget* splash = nullptr;
    GtkWidget* main = nullptr;
    bool splash_time_over = false;
};

// The shell keeps its splash for at least its first look (1.5 s), and
// until the main window is up.
void close_splash_when_due(Windows* w) {
    if (w->splash && w->splash_time_over && w->main && gtk_widget_get_visible(w->main)) {
        gtk_widget_destroy(w->splash);
        w->splash = nullptr;
    }
}

gboolean on_first_look_over(gpointer data) {
    auto* w = static_cast<Windows*>(data);
    w->splash_time_over = true;
    close_splash_when_due(w);
    return G_SOURCE_REMOVE;
}

void on_gate(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
    auto* w = static_cast<Windows*>(data);
    if (!w->main || gtk_widget_get_visible(w->main))
        return;
    gtk_window_maximize(GTK_WINDOW(w->main));
    gtk_widget_show_all(w->main);
    close_splash_when_due(w);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s file:///PATH/TO/splash.html [PANEL ADDRESS]\n", argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);
    Windows windows;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    windows.splash = window;
    gtk_window_set_title(GTK_WINDOW(window), "bare splash");
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 400);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    if (argc == 2)
        g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* view = webkit_web_view_new();
    GdkRGBA black = {0, 0, 0, 1};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &black);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);

    if (argc == 3) {
        WebKitUserContentManager* manager = webkit_user_content_manager_new();
        WebKitUserScript* gate = webkit_user_script_new(kGate, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, gate);
        webkit_user_script_unref(gate);
        webkit_user_content_manager_register_script_message_handler(manager, "bareGate");
        g_signal_connect(manager, "script-message-received::bareGate", G_CALLBACK(on_gate), &windows);
        windows.main = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(windows.main), "bare panel");
        gtk_window_set_default_size(GTK_WINDOW(windows.main), 1280, 800);
        g_signal_connect(windows.main, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
        GtkWidget* panel = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
        g_object_unref(manager);
        gtk_container_add(GTK_CONTAINER(windows.main), panel);
        // Realised but hidden until the check passes, as the shell's main window.
        gtk_widget_show(panel);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(panel), argv[2]);
        g_timeout_add(1500, on_first_look_over, &windows);
    }
    gtk_main();
    return 0;
}
