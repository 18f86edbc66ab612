// Helpers for files that pages stream to the shell in base64 chunks.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace zelvo::upload {

// The last path component of `name`, cut down to ASCII letters, digits, '-',
// '.' and '_' and trimmed of '.', when it is 1 to 128 bytes and ends in .exe,
// .msi, .appimage or .deb (any letter case). Fails "bad installer name" or
// "unsupported installer kind".
Result<std::string> check_installer_name(std::string_view name);

// Standard-alphabet base64 without required padding: TAB, LF, CR and space
// are skipped, '=' ends the data, anything else fails "bad base64".
Result<std::string> decode_base64_lenient(std::string_view text);

}  // namespace zelvo::upload
