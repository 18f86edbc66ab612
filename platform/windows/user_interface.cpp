#include <windows.h>
#include <shobjidl.h>

#include "base/windows/utf16.h"
#include "platform/user_interface.h"

namespace zelvo::platform {

bool ui_language_is_persian(EnvLookup const&) {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_PERSIAN;
}

void set_app_user_model_id(std::string_view identifier) {
    std::wstring const id = win::wide(identifier);
    SetCurrentProcessExplicitAppUserModelID(id.c_str());
}

}  // namespace zelvo::platform
