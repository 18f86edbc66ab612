#include "webview/state_slots.h"

namespace zelvo::webview {

std::string state_not_managed_text(std::string_view field, std::string_view command) {
    std::string text = "state not managed for field `";
    text += field;
    text += "` on command `";
    text += command;
    text += "`. You must call `.manage()` before using this command";
    return text;
}

}  // namespace zelvo::webview
