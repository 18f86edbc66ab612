// The shared sign-in record that every desktop app of the platform reads and
// writes, and the store operations on its credential entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/credential_store.h"

namespace zelvo::signin {

struct SharedRecord {
    std::uint8_t v = 1;
    std::string user_id;
    std::string refresh_token;
    std::int64_t updated_at = 0;

    bool operator==(SharedRecord const&) const = default;
};

struct VaultIds {
    std::string service;
    std::string user;
};

VaultIds vault_ids();

// True when a byte lies outside the refresh-token alphabet; false for "".
bool has_bad_token_char(std::string_view text);
bool valid_user_id(std::string_view text);
bool valid_refresh_token(std::string_view text);

// A record with v 1 and updated_at now, or nothing when a value breaks its rule.
std::optional<SharedRecord> shared_record_new(std::string user_id, std::string refresh_token);
std::string shared_record_to_json(SharedRecord const& record);

// Reads the stored text in either accepted form (object or array) and applies
// the record rules; nothing when it is unreadable or invalid.
std::optional<SharedRecord> parse_shared_record(std::string_view text);

// The JSON text's size in UTF-16 code units, or nothing when it is not UTF-8.
std::optional<std::size_t> utf16_length(std::string_view text);
inline constexpr std::size_t max_record_utf16_units = 1280;

// A store failure, no record, or a valid record.
Result<std::optional<SharedRecord>> read_shared_record(platform::CredentialStore& store, VaultIds const& ids);
Result<void> store_shared_record(platform::CredentialStore& store, VaultIds const& ids, std::string_view json);
Result<void> delete_shared_record(platform::CredentialStore& store, VaultIds const& ids);

}  // namespace zelvo::signin
