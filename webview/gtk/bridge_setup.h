// How a webview gets the bridge, for the backend and for the bench that
// measures the bridge's scripts on their own.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "base/result.h"

namespace zelvo::webview::gtk {

// `page_api` in the main world of every frame at document start.
void add_bridge(WebKitUserContentManager* manager, std::string const& page_api);

// Has WebKit load the bridge's web-process extension (bridge_wire.h), from
// lib/zelvo-web-extensions beside the program's bin folder, into the context's
// web processes. Before the context's first view. Fails when it is missing:
// without it no page can call the shell. Calls then arrive on each view as
// "user-message-received".
Result<void> load_bridge_extension(WebKitWebContext* context);

}  // namespace zelvo::webview::gtk
