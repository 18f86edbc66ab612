#include "src/shell/setup.h"

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "base/url.h"
#include "shared-signin/shared_signin.h"
#include "src/dorvan/store_download.h"
#include "src/game_client/game_commands.h"
#include "src/shell/gate.h"
#include "src/shell/offline_install.h"
#include "src/shell/self_update.h"
#include "src/shell/startup.h"
#include "src/signin/window_adapter.h"
#include "src/shell/family_states.h"
#include "web/page_scripts.h"

namespace zelvo::shell {
namespace {

void register_states(webview::App& app) {
    app.manage<Guarded<UpdateSlot>>();
    app.manage<Guarded<dorvan::StoreDownload>>();
    register_family_states(app);
    app.manage<game_client::GameStateSlot>();
}

bool is_web_address(std::string_view address) { return address.size() >= 4 && address.starts_with("http"); }

webview::WindowOptions splash_options(std::string const& display_name, std::string const& language) {
    webview::WindowOptions o;
    o.label = "splash";
    o.page = webview::Page::asset("splash.html");
    o.title = display_name;
    o.inner_size = webview::Size{640, 400};
    o.resizable = false;
    o.decorations = false;
    o.always_on_top = true;
    o.centered = true;
    o.skip_taskbar = true;
    o.background = webview::Rgba{0, 0, 0, 255};
    o.init_scripts = {splash_language_script(language)};
    return o;
}

webview::WindowOptions main_options(std::string const& display_name, webview::Page page,
                                    std::string const& start_address, std::string const& language) {
    webview::WindowOptions o;
    o.label = "main";
    o.page = std::move(page);
    o.title = display_name;
    o.inner_size = webview::Size{1280, 800};
    o.min_inner_size = webview::Size{480, 360};
    o.maximized = true;
    o.visible = false;
    o.init_scripts = {panel_script(start_address, language, web::bridge_script()),
                      wall_prefix_script(display_name, web::wall_script())};
    return o;
}

template <class F>
Result<void> spawn_detached(F&& body) {
    try {
        std::thread(std::forward<F>(body)).detach();
        return {};
    } catch (std::system_error const&) {
        return fail("thread", "failed to spawn thread");
    }
}

}  // namespace

Result<void> setup_shell(webview::App& app, SetupInputs const& inputs) {
    auto const& config = app.config();
    register_states(app);

    std::string main_address = signin::shared_signin_start(inputs.start_address);

    webview::Page page = webview::Page::asset("index.html");
    if (is_web_address(main_address)) {
        auto parsed = url::parse(main_address);
        if (!parsed)
            return fail("start-address", "invalid start address: " + parsed.error().message);
        page = webview::Page::remote(main_address);
    }

    std::string language = read_page_language(config.publisher, config.identifier, config.product_name);

    // The splash is a courtesy: without it the main window still comes, and
    // the gate closes a splash only when one is there.
    (void)app.create_window(splash_options(inputs.display_name, language));

    auto main = app.create_window(main_options(inputs.display_name, std::move(page), inputs.start_address, language));
    if (!main)
        return fail(main.error());

    if (is_web_address(inputs.start_address))
        install_offline_page(*main, product_display_name(), inputs.start_address);

    // The further windows are the panel's own: without it the shell ends.
    (*main)->on_closed([handle = app.handle()] {
        std::vector<std::shared_ptr<webview::Window>> others;
        handle.with_app([&](webview::App& a) {
            for (auto const& label : a.window_labels())
                if (auto w = a.window(label))
                    others.push_back(std::move(w));
        });
        for (auto const& w : others)
            (void)w->close();
    });

    if (signin::shared_signin_enabled()) {
        auto adapter = std::make_shared<SigninWindowAdapter>(*main);
        std::string start = inputs.start_address;
        // A sign-out clears browsing data and waits for it: never on the main thread.
        (*main)->on_focus_gained([handle = app.handle(), adapter, start] {
            handle.spawn_blocking([adapter, start] { signin::signin_focus_hook(*adapter, start, true); });
        });
        ZELVO_CHECK(spawn_detached([adapter, start] { signin::shared_signin_watch(adapter, start); }));
    }

    std::string wall(web::wall_script());
    auto name = [] { return product_display_name(); };
    ZELVO_CHECK(spawn_detached([main = *main, app = app.handle(), wall, name] { gate_watchdog(main, app, wall, name); }));
    ZELVO_CHECK(spawn_detached([main = *main, wall, name] { gate_offline_fallback(main, wall, name); }));
    return {};
}

}  // namespace zelvo::shell
