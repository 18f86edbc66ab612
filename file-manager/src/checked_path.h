// Paths from pages reach system calls as C strings: one holding U+0000
// would name another file than the page sent.
#pragma once

#include <string_view>

#include "base/os_text.h"
#include "base/result.h"

namespace zelvo::file_manager {

inline bool path_is_usable(std::string_view path) { return path.find('\0') == std::string_view::npos; }

inline Result<void> check_path(std::string_view path) {
    if (!path_is_usable(path))
        return fail("io", invalid_argument_text());
    return {};
}

}  // namespace zelvo::file_manager
