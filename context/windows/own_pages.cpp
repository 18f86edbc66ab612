#include "context/access_table.h"

namespace zelvo::context {

// The Windows webview answers http(s)://zelvo.localhost itself, before any
// request could reach a local server.
OwnPages const platform_own_pages = OwnPages::SchemeAndLocalhost;

}  // namespace zelvo::context
