// Paths from pages reach system calls as C strings: one holding U+0000
// would name another file than the page sent.
#pragma once

#include <cerrno>
#include <string_view>

#include "base/os_error.h"
#include "base/result.h"

namespace zelvo::file_manager {

inline bool path_is_usable(std::string_view path) { return path.find('\0') == std::string_view::npos; }

inline Result<void> check_path(std::string_view path) {
    if (!path_is_usable(path))
        return fail("io", os_error_text(EINVAL));
    return {};
}

}  // namespace zelvo::file_manager
