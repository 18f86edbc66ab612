// How a webview gets the bridge, for the backend and for the bench that
// measures the bridge's scripts on their own.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace zelvo::webview::gtk {

// The relay in its own script world, then `page_api` in the main world, both
// in every frame at document start, and the relay's message handler with
// reply. Answer by connecting "script-message-with-reply-received::" +
// kMessageHandler. False when the handler cannot be registered.
bool add_bridge(WebKitUserContentManager* manager, std::string const& page_api);

}  // namespace zelvo::webview::gtk
