// An in-memory credential store for tests, with switchable failures.
#pragma once

#include <map>
#include <mutex>
#include <utility>

#include "platform/credential_store.h"

namespace zelvo::platform {

class MemoryCredentialStore final : public CredentialStore {
public:
    Result<std::optional<std::string>> read(std::string_view service, std::string_view user) override;
    Result<void> write(std::string_view service, std::string_view user, std::string_view secret) override;
    Result<void> remove(std::string_view service, std::string_view user) override;

    // Makes every later call of that kind fail, as an unreachable store would.
    void fail_reads(bool on);
    void fail_writes(bool on);
    void fail_removes(bool on);

    // Direct access for test set-up and checks, bypassing the failure switches.
    void put(std::string service, std::string user, std::string secret);
    std::optional<std::string> get(std::string const& service, std::string const& user) const;
    int writes() const;

private:
    using Key = std::pair<std::string, std::string>;
    mutable std::mutex mutex_;
    std::map<Key, std::string> entries_;
    bool fail_reads_ = false, fail_writes_ = false, fail_removes_ = false;
    int writes_ = 0;
};

}  // namespace zelvo::platform
