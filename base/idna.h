// Domain to ASCII by UTS #46, the step of host parsing that needs Unicode
// data (ICU on Linux).
#pragma once

#include <optional>
#include <string>

namespace zelvo::url::detail {

// UTS #46 ToASCII, non-transitional, with CheckBidi and CheckJoiners on and the
// hyphen and DNS length checks off, as a browser's URL parser does. Nothing
// when the domain is not valid.
std::optional<std::string> uts46_to_ascii(std::string const& domain);

}  // namespace zelvo::url::detail
