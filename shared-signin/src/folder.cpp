#include "shared-signin/src/folder.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/text.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/private_folder.h"

namespace zelvo::signin {
namespace fs = std::filesystem;
namespace {

std::optional<std::string> env(char const* name) {
    char const* v = std::getenv(name);
    if (!v)
        return std::nullopt;
    return std::string(v);
}

std::string os_error(std::string_view what, int err) {
    return std::string(what) + ": " + std::error_code(err, std::generic_category()).message();
}

// A last-write time in the future never counts as stale; nor does one we cannot read.
bool is_stale(fs::path const& file) {
    auto written = platform::last_written(file);
    return written && std::chrono::system_clock::now() - *written > lock_stale_after;
}

}  // namespace

bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) { ++i; continue; }
        std::size_t n; std::uint32_t cp;
        if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
        else return false;
        if (i + n > text.size())
            return false;
        for (std::size_t k = 1; k < n; ++k) {
            unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static constexpr std::uint32_t min_for[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < min_for[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

std::uint32_t fnv1a_low32(std::string_view bytes) {
    std::uint32_t h = 0x84222325u;
    for (unsigned char b : bytes)
        h = (h ^ b) * 0x1B3u;
    return h;
}

fs::path shared_signin_dir_for(std::optional<std::string> signin_dir, std::optional<std::string> runtime_dir,
                               std::optional<std::string> home, fs::path const& temp_dir) {
    if (signin_dir && !signin_dir->empty())
        return fs::path(*signin_dir);
    fs::path base = runtime_dir && !runtime_dir->empty() ? fs::path(*runtime_dir) : temp_dir;
    std::string_view bytes;
    if (home && valid_utf8(*home))
        bytes = *home;
    char name[32];
    std::snprintf(name, sizeof name, "zelvo-signin-%08x", static_cast<unsigned>(fnv1a_low32(bytes)));
    return base / name;
}

fs::path shared_signin_dir() {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec)
        temp = "/tmp";
    return shared_signin_dir_for(env("ZELVO_SIGNIN_DIR"), env("XDG_RUNTIME_DIR"), env("HOME"), temp);
}

Result<void> ensure_shared_dir(fs::path const& given) {
    fs::path dir = given.filename().empty() ? given.parent_path() : given;
    std::error_code ec;
    if (dir.has_parent_path() && !dir.parent_path().empty())
        fs::create_directories(dir.parent_path(), ec);
    if (ec)
        return fail("io", "cannot create the shared folder's parent: " + ec.message());
    // The other apps of this user share it, so its access bits stay theirs to choose.
    auto made = platform::ensure_private_folder(dir, platform::OthersAccess::Allow);
    if (made)
        return {};
    switch (made.error().problem) {
    case platform::FolderProblem::Create:
        return fail("io", os_error("cannot create the shared folder", made.error().os_error));
    case platform::FolderProblem::Link: return fail("io", "the shared folder is a symbolic link");
    case platform::FolderProblem::NotFolder: return fail("io", "the shared folder is not a folder");
    case platform::FolderProblem::OtherOwner: return fail("io", "the shared folder belongs to another user");
    case platform::FolderProblem::OpenToOthers:
    case platform::FolderProblem::System: break;
    }
    return fail("io", os_error("cannot inspect the shared folder", made.error().os_error));
}

// --- device lock ---

struct DeviceLock::Keeper {
    fs::path path;
    bool held = true;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;

    void run(std::chrono::milliseconds period) {
        std::unique_lock lock(mutex);
        while (!wake.wait_for(lock, period, [&] { return stop; })) {
            // Touching by path without following a link; a failure only means
            // the file is gone, which the owner learns nothing from anyway.
            platform::touch(path);
        }
    }
};

DeviceLock::DeviceLock(fs::path path, std::chrono::milliseconds keeper_period) : keeper_(std::make_unique<Keeper>()) {
    keeper_->path = std::move(path);
    keeper_->thread = std::thread([k = keeper_.get(), keeper_period] { k->run(keeper_period); });
}

DeviceLock::DeviceLock(DeviceLock&&) noexcept = default;

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        release();
        keeper_ = std::move(other.keeper_);
    }
    return *this;
}

DeviceLock::~DeviceLock() { release(); }

void DeviceLock::release() {
    if (!keeper_ || !keeper_->held)
        return;
    {
        std::scoped_lock lock(keeper_->mutex);
        keeper_->stop = true;
    }
    keeper_->wake.notify_all();
    if (keeper_->thread.joinable())
        keeper_->thread.join();
    platform::remove_file(keeper_->path);
    keeper_->held = false;
}

bool DeviceLock::held() const { return keeper_ && keeper_->held; }

fs::path const& DeviceLock::path() const { return keeper_->path; }

Result<DeviceLock> lock_device(fs::path const& dir, std::chrono::milliseconds timeout,
                               std::chrono::milliseconds keeper_period) {
    if (auto ok = ensure_shared_dir(dir); !ok)
        return fail(std::move(ok.error()));
    auto const start = std::chrono::steady_clock::now();
    fs::path const file = dir / "device.lock";
    for (;;) {
        auto created = platform::create_new_file(file, std::to_string(platform::process_id()) + "\n");
        if (created)
            return DeviceLock(file, keeper_period);
        if (created.error() != EEXIST)
            return fail("io", os_error("cannot create the device lock", created.error()));

        if (is_stale(file)) {
            // Look again right before deleting: the holder's keeper may have
            // just refreshed it, and a live lock must never be removed.
            if (is_stale(file) && platform::remove_file(file))
                continue;
        }
        if (std::chrono::steady_clock::now() - start >= timeout)
            return fail("not-acquired", "the device lock is held by another app");
        std::this_thread::sleep_for(lock_poll_interval);
    }
}

// --- signed-out marker ---

std::int64_t parse_signed_out_at(std::string_view text) {
    if (!valid_utf8(text))
        return 0;
    text = zelvo::text::trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return 0;
    // Parse with the sign attached so that the most negative value fits.
    std::string digits = (negative ? "-" : "") + std::string(text);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc{} || end != digits.data() + digits.size())
        return 0;
    return value;
}

std::int64_t read_signed_out_at(fs::path const& dir) {
    if (!platform::is_own_folder(dir))
        return 0;
    // A marker is a few dozen bytes; anything far longer is not one.
    auto text = platform::read_own_file(dir / "signed-out-at", 4096);
    return text ? parse_signed_out_at(*text) : 0;
}

std::int64_t bumped_signed_out_at(std::int64_t now, std::int64_t old) {
    if (old == INT64_MAX)
        return old;  // cannot grow further
    return now >= old + 1 ? now : old + 1;
}

void bump_signed_out_at(fs::path const& dir) {
    if (!ensure_shared_dir(dir))
        return;
    std::string text = std::to_string(bumped_signed_out_at(now_unix_ms(), read_signed_out_at(dir))) + "\n";
    // A marker that cannot be written leaves the old one; the next sign-out writes again.
    (void)platform::replace_file(dir / "signed-out-at", text);
}

// --- clock ---

std::int64_t unix_ms_from_filetime(std::int64_t filetime) {
    constexpr std::int64_t epoch = 116444736000000000;
    if (filetime <= epoch)
        return 0;
    std::int64_t d = filetime - epoch;
    return (d / 10'000'000) * 1000 + (d % 10'000'000) / 10'000;
}

std::int64_t now_unix_ms() {
    // Expressed as a FILETIME so that both systems share one conversion.
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    auto since_epoch = std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch());
    return unix_ms_from_filetime(since_epoch.count() + 116444736000000000);
}

}  // namespace zelvo::signin
