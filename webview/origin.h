// Checks on the origin text that the bridge reports for a caller.
#pragma once

#include <string_view>

namespace zelvo::webview {

// scheme "://" host [":" port], as a document's origin serialises; "null" (an
// opaque origin) and anything with a path, credentials or a bad port fail.
bool is_valid_origin(std::string_view origin);

}  // namespace zelvo::webview
