// The GTK 3 + WebKitGTK backend. Call from the thread that will run the main loop.
#pragma once

#include <memory>

#include "webview/app.h"

namespace zelvo::webview::gtk {

// Initialises GTK; fails without a display.
Result<std::unique_ptr<App>> make_app(AppConfig config, CommandHandler handler, SetupStep setup);

}  // namespace zelvo::webview::gtk
