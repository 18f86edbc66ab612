// Whether the signature mirror on the panel host answers: one request through
// curl, nothing downloaded.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zelvo::security_suite {

// "https://<panel host>/clamav".
std::string mirror_address();

// {"message", "mirror", "online"}: online when curl printed status 200.
nlohmann::json check_mirror();

}  // namespace zelvo::security_suite
