#include "webview/window.h"

#include <charconv>

namespace zelvo::webview {

std::string css_rgba(Rgba color) {
    // std::to_string follows the locale's decimal comma, which CSS does not read.
    char alpha[32];
    auto end = std::to_chars(alpha, alpha + sizeof alpha, color.alpha / 255.0).ptr;
    return "rgba(" + std::to_string(color.red) + "," + std::to_string(color.green) + "," +
           std::to_string(color.blue) + "," + std::string(alpha, end) + ")";
}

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
