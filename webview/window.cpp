#include "webview/window.h"

namespace zelvo::webview {

std::string Page::address() const {
    if (kind == Kind::Remote)
        return value;
    std::string text(kAssetOrigin);
    if (value.empty() || value.front() != '/')
        text += '/';
    text += value;
    return text;
}

}  // namespace zelvo::webview
