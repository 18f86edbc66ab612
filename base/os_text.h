// Texts handed to the operating system (paths, child programs and their
// arguments, environment entries). The OS reads them up to the first NUL, so
// one holding U+0000 would name something else: "docs\0/sub" is "docs".
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zelvo {

// "Invalid argument (os error 22)": the OS error text of EINVAL, the same on
// every platform.
std::string invalid_argument_text();

// Fails with code "invalid-argument" and invalid_argument_text() when `text`
// holds a NUL.
Result<void> check_os_text(std::string_view text);
Result<void> check_os_texts(std::span<std::string const> texts);

}  // namespace zelvo
