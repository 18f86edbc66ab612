// The per-user shared folder of the platform's desktop apps: its cross-process
// device lock, the signed-out marker and the millisecond clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zelvo::signin {

bool valid_utf8(std::string_view text);

// Low 32 bits of 64-bit FNV-1a over the bytes.
std::uint32_t fnv1a_low32(std::string_view bytes);

// The folder from the given environment values (nullopt: unset); pure.
std::filesystem::path shared_signin_dir_for(std::optional<std::string> signin_dir,
                                            std::optional<std::string> runtime_dir,
                                            std::optional<std::string> home,
                                            std::filesystem::path const& temp_dir);
// From ZELVO_SIGNIN_DIR, XDG_RUNTIME_DIR, HOME and the temporary folder.
std::filesystem::path shared_signin_dir();

// Creates the folder (owner-only) and its parents when missing, and refuses
// one that is a symbolic link, not a folder, or owned by another user.
Result<void> ensure_shared_dir(std::filesystem::path const& dir);

inline constexpr std::chrono::milliseconds lock_stale_after{20'000};
inline constexpr std::chrono::milliseconds lock_poll_interval{40};
inline constexpr std::chrono::milliseconds lock_keeper_period{5'000};

// A held device.lock. Released (the file deleted) when dropped. While held, a
// keeper thread touches the file so that no contender judges it stale.
class DeviceLock {
public:
    DeviceLock(std::filesystem::path path, std::chrono::milliseconds keeper_period);
    DeviceLock(DeviceLock&&) noexcept;
    DeviceLock& operator=(DeviceLock&&) noexcept;
    ~DeviceLock();

    // Deletes the file; a second call does nothing.
    void release();
    bool held() const;
    std::filesystem::path const& path() const;

private:
    struct Keeper;
    std::unique_ptr<Keeper> keeper_;
};

// Error codes: "not-acquired" when a live lock outlasted the time-out, "io"
// when the folder or file cannot be made.
Result<DeviceLock> lock_device(std::filesystem::path const& dir, std::chrono::milliseconds timeout,
                               std::chrono::milliseconds keeper_period = lock_keeper_period);

// The marker text's value: a trimmed signed decimal, else 0.
std::int64_t parse_signed_out_at(std::string_view text);
std::int64_t read_signed_out_at(std::filesystem::path const& dir);
// The value a bump writes: now, unless that does not exceed the old marker.
std::int64_t bumped_signed_out_at(std::int64_t now, std::int64_t old);
void bump_signed_out_at(std::filesystem::path const& dir);

// 100-ns units since 1601-01-01 UTC to Unix milliseconds, 0 at or before 1970.
std::int64_t unix_ms_from_filetime(std::int64_t filetime);
std::int64_t now_unix_ms();

}  // namespace zelvo::signin
