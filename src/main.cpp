// Start-up: the application context on a thread of its own, the window-less
// sign-in switches, then the shell's event loop on the main thread.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/url.h"
#include "context/application_context.h"
#include "platform/thread.h"
#include "shared-signin/shared_signin.h"
#include "src/app_assets.h"
#include "src/shell/dispatcher.h"
#include "src/shell/setup.h"
#include "src/shell/startup.h"
#include "webview/gtk/gtk_app.h"

namespace {

using zelvo::context::ApplicationContext;

// The context is made on a thread with an 8 MiB stack, as the access table's
// construction expects; the main thread waits for it.
ApplicationContext build_context_or_exit() {
    std::optional<zelvo::Result<ApplicationContext>> result;
    auto ran = zelvo::platform::run_with_stack(8u * 1024u * 1024u, [&result] {
        result = zelvo::context::generated_context(zelvo::context::EmbeddedAssetTable::compiled_in());
    });
    if (!ran) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", ran.error().c_str());
        std::exit(101);
    }
    if (!result || !*result) {
        std::fprintf(stderr, "failed to make the application context: %s\n",
                     result ? result->error().message.c_str() : "no result");
        std::exit(101);
    }
    return std::move(**result);
}

zelvo::webview::AppConfig app_config(std::shared_ptr<ApplicationContext> context) {
    zelvo::webview::AppConfig config;
    auto const& shell = context->configuration;
    config.product_name = shell.product_name.value_or("");
    config.version = shell.version.value_or("");
    config.identifier = shell.identifier;
    config.publisher = shell.publisher;
    config.assets = [context](zelvo::webview::AssetRequest const& request)
        -> std::optional<zelvo::webview::AssetResponse> { return zelvo::shell::answer_asset(*context->assets, request); };
    config.access_check = [context](zelvo::webview::CallContext const& call) {
        return zelvo::context::access_refusal(context->access.table, call.command, call.window_label,
                                              call.webview_label, call.origin);
    };
    zelvo::webview::Icon icon;
    icon.width = icon.height = static_cast<int>(zelvo::context::window_icon_size);
    icon.rgba.assign(context->default_window_icon.begin(), context->default_window_icon.end());
    config.default_window_icon = std::move(icon);
    return config;
}

}  // namespace

int main(int argc, char** argv) {
    auto context = std::make_shared<ApplicationContext>(build_context_or_exit());
    // The application user model id is a Windows notion; Linux has nothing to set.

    std::vector<std::string> args(argv, argv + argc);
    if (auto code = zelvo::signin::run_signin_switches(args))
        return *code;

    zelvo::shell::set_webkit_defaults();
    zelvo::shell::SetupInputs inputs{zelvo::shell::product_display_name(),
                                     zelvo::shell::choose_start_address(args)};

    auto app = zelvo::webview::gtk::make_app(
        app_config(context), zelvo::shell::dispatch_command,
        [inputs](zelvo::webview::App& app) { return zelvo::shell::setup_shell(app, inputs); });
    if (!app) {
        std::fprintf(stderr, "error while running zelvo desktop shell: %s\n", app.error().message.c_str());
        return 101;
    }
    return (*app)->run();
}
