// How the program presents itself to the desktop: the user's UI language and
// the application user model id that groups its windows on the taskbar.
#pragma once

#include <string_view>

#include "platform/known_folders.h"

namespace zelvo::platform {

// Whether the user's first UI language is Persian. Windows: the primary
// language (low 10 bits) of GetUserDefaultUILanguage is 0x29; `env` is not
// read. Linux: the first language named by LANGUAGE, LC_ALL, LC_MESSAGES or
// LANG, "C" and "POSIX" naming none, is "fa".
bool ui_language_is_persian(EnvLookup const& env);

// Windows: SetCurrentProcessExplicitAppUserModelID with `identifier`, its
// result ignored (a failure only loses the taskbar grouping). Linux: nothing.
void set_app_user_model_id(std::string_view identifier);

}  // namespace zelvo::platform
