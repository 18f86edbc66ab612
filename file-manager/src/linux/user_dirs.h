// The user's folders as the freedesktop user-dirs.dirs file names them.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace zelvo::file_manager {

// Keys such as "XDG_DESKTOP_DIR" to absolute paths, "$HOME" expanded.
// Values that are neither "$HOME..." nor absolute are left out.
std::map<std::string, std::string> parse_user_dirs(std::string_view file_text, std::string_view home);

}  // namespace zelvo::file_manager
