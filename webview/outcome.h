// How a call ended, apart from the rest of a call, so the page API's wire
// format builds without the application around it.
#pragma once

#include <string>

namespace zelvo::webview {

// How a call ended: a JSON answer, or an error text the page receives as a bare string.
struct Outcome {
    bool ok = false;
    std::string text;  // JSON text when ok, else the error text

    bool operator==(Outcome const&) const = default;
};

}  // namespace zelvo::webview
