/*
 * Decodes the path's native bytes as UTF-8, so even a name with invalid bytes gives text.
 */
#include "base/text.h"
#include "security-suite/src/scanner.h"

namespace zelvo::security_suite {

std::string path_text(std::filesystem::path const& path) { return text::decode_utf8_lossy(path.native()); }

}  // namespace zelvo::security_suite
