// win::narrow writes U+FFFD for a lone surrogate, where std::filesystem's
// own conversion throws.
#include "base/windows/utf16.h"
#include "security-suite/src/scanner.h"

namespace zelvo::security_suite {

std::string path_text(std::filesystem::path const& path) { return win::narrow(path.native()); }

}  // namespace zelvo::security_suite
