// The text with which a failure of the operating system is reported:
// "No such file or directory (os error 2)".
#pragma once

#include <cerrno>
#include <string>
#include <system_error>

namespace zelvo {

inline std::string os_error_text(int code) {
    return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace zelvo
