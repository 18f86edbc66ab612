#include "platform/user_interface.h"

#include <string>

#include "base/text.h"

namespace zelvo::platform {

bool ui_language_is_persian(EnvLookup const& env) {
    // The first set variable names the languages in order of preference;
    // LANGUAGE may list several ("fa:en"). "C" and "POSIX" name no language.
    for (char const* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = env(name);
        if (!value || value->empty())
            continue;
        std::string first = value->substr(0, value->find(':'));
        if (first.empty() || first == "C" || first == "POSIX" || first.starts_with("C."))
            continue;
        std::string language = text::ascii_lower(first.substr(0, first.find_first_of("_.@-")));
        return language == "fa";
    }
    return false;
}

void set_app_user_model_id(std::string_view) {}

}  // namespace zelvo::platform
