// Whether the signature mirror on the panel host answers: one request through
// curl, nothing downloaded.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelvo::security_suite {

// "https://<panel host>/clamav".
std::string mirror_address();

// Where curl writes the mirror's body: the system's null device. The OS side's.
std::string_view null_device();

// {"message", "mirror", "online"}: online when curl printed status 200.
nlohmann::json check_mirror();

}  // namespace zelvo::security_suite
