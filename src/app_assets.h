// The shell's answer on its own scheme: the embedded assets, with the
// requesting webview's opener named as the allowed origin.
#pragma once

#include "context/assets.h"
#include "webview/app.h"

namespace zelvo::shell {

inline webview::AssetResponse answer_asset(context::AssetProvider const& assets,
                                           webview::AssetRequest const& request) {
    // Our own scheme's URL-standard origin is opaque ("null"), which would
    // refuse the splash its own fonts and images: name scheme://host instead.
    auto opener = context::opener_origin(request.webview_address);
    auto served = context::serve_asset(assets, request.path, opener.empty() ? std::string("null") : opener);
    webview::AssetResponse response;
    response.status = served.status;
    response.mime_type = served.content_type;
    response.headers = served.headers;
    response.body.assign(served.body.begin(), served.body.end());
    return response;
}

}  // namespace zelvo::shell
