#include "platform/memory_credential_store.h"

namespace zelvo::platform {

Result<std::optional<std::string>> MemoryCredentialStore::read(std::string_view service, std::string_view user) {
    std::scoped_lock lock(mutex_);
    if (fail_reads_)
        return fail("store", "credential store unavailable");
    auto it = entries_.find(Key{service, user});
    if (it == entries_.end())
        return std::optional<std::string>{};
    return std::optional<std::string>{it->second};
}

Result<void> MemoryCredentialStore::write(std::string_view service, std::string_view user, std::string_view secret) {
    std::scoped_lock lock(mutex_);
    if (fail_writes_)
        return fail("store", "credential store unavailable");
    entries_[Key{service, user}] = std::string(secret);
    ++writes_;
    return {};
}

Result<void> MemoryCredentialStore::remove(std::string_view service, std::string_view user) {
    std::scoped_lock lock(mutex_);
    if (fail_removes_)
        return fail("store", "credential store unavailable");
    entries_.erase(Key{service, user});
    return {};
}

void MemoryCredentialStore::fail_reads(bool on) { std::scoped_lock lock(mutex_); fail_reads_ = on; }
void MemoryCredentialStore::fail_writes(bool on) { std::scoped_lock lock(mutex_); fail_writes_ = on; }
void MemoryCredentialStore::fail_removes(bool on) { std::scoped_lock lock(mutex_); fail_removes_ = on; }

void MemoryCredentialStore::put(std::string service, std::string user, std::string secret) {
    std::scoped_lock lock(mutex_);
    entries_[Key{std::move(service), std::move(user)}] = std::move(secret);
}

std::optional<std::string> MemoryCredentialStore::get(std::string const& service, std::string const& user) const {
    std::scoped_lock lock(mutex_);
    auto it = entries_.find(Key{service, user});
    if (it == entries_.end())
        return std::nullopt;
    return it->second;
}

int MemoryCredentialStore::writes() const { std::scoped_lock lock(mutex_); return writes_; }

}  // namespace zelvo::platform
