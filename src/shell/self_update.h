// Self-update: the page streams a new installer of the shell in base64 chunks
// into a private folder; install checks it, starts it and ends the shell.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/guarded.h"
#include "base/process.h"
#include "base/result.h"
#include "platform/upload_file.h"
#include "src/shell/command.h"
#include "webview/app_handle.h"

namespace zelvo::shell {

using platform::FileIdentity;

struct UpdateDownload {
    std::filesystem::path path;
    std::uint64_t total = 0;  // 0: the page announced no size
    std::uint64_t received = 0;
    FileIdentity identity;
};

// Registered by the setup step as Guarded<UpdateSlot>, read under the
// parameter name "slot".
struct UpdateSlot {
    std::optional<UpdateDownload> download;
};

inline constexpr char kUpdateProgressEvent[] = "zelvo://update-progress";
inline constexpr std::chrono::milliseconds kExitDelay{900};
// How long an msiexec start is watched for refusing its arguments.
inline constexpr std::chrono::milliseconds kMsiRefusalWatch{1000};
// How long the desktop's opener is watched: it ends once it has handed the
// file on, and ends non-zero when it found nothing to open it with.
inline constexpr std::chrono::milliseconds kOpenerWatch{3000};

struct UpdateProgress {
    std::uint64_t received = 0;
    std::uint64_t total = 0;
    std::int32_t percent = -1;
};

// -1 without a total, else received / total in whole percent (halves up), at most 100.
std::int32_t update_percent(std::uint64_t received, std::uint64_t total);
UpdateProgress update_progress(std::uint64_t received, std::uint64_t total);
// {"received":..,"total":..,"percent":..} in that key order.
std::string update_progress_json(UpdateProgress const& progress);
void emit_update_progress(webview::AppHandle const& app, UpdateProgress const& progress);

enum class InstallerKind { Exe, Msi, AppImage, Other };
InstallerKind installer_kind(std::string_view file_name);
// What starts the installer at `path`, by its kind.
process::Command installer_command(InstallerKind kind, std::filesystem::path const& path);

// The per-user folder downloads go to: $XDG_RUNTIME_DIR/zelvo-update when
// that is a private folder of ours, else <temp>/zelvo-update-<uid>. Created
// 0700; refused when it is a link, not ours, or open to others.
Result<std::filesystem::path> update_folder();

// Ends the application with code 0 after kExitDelay, from a thread of its own.
void delayed_exit(webview::AppHandle const& app);

Answer zelvo_update_begin(Call& call);
Answer zelvo_update_chunk(Call& call);
Answer zelvo_update_install(Call& call);

}  // namespace zelvo::shell
