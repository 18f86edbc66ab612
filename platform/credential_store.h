// The operating system's credential store, reduced to what the shared sign-in
// needs: one secret text per (service, user) pair.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zelvo::platform {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // No entry is an empty optional, not an error.
    virtual Result<std::optional<std::string>> read(std::string_view service, std::string_view user) = 0;
    // Replaces an existing entry whole.
    virtual Result<void> write(std::string_view service, std::string_view user, std::string_view secret) = 0;
    // A missing entry counts as removed.
    virtual Result<void> remove(std::string_view service, std::string_view user) = 0;
};

// The store of the signed-in user: Secret Service on Linux, Credential Manager on Windows.
std::unique_ptr<CredentialStore> make_os_credential_store();

}  // namespace zelvo::platform
