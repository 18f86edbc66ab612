#include "src/shell/self_update.h"

#include <cmath>
#include <cstdlib>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/os_error.h"
#include "base/text.h"
#include "base/upload.h"
#include "base/utf8_path.h"
#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/private_folder.h"
#include "platform/upload_file.h"

namespace zelvo::shell {
namespace {

std::unexpected<Error> os_failure(int code) { return fail("os", os_error_text(code)); }

std::string path_text(std::filesystem::path const& path) { return text::decode_utf8_lossy(path.string()); }

Result<std::shared_ptr<Guarded<UpdateSlot>>> update_slot(Call& call) {
    return call.state<Guarded<UpdateSlot>>("slot");
}

// Only while the slot still holds this download: a begin in between wins.
Result<void> remember_identity(Guarded<UpdateSlot>& slot, UpdateDownload const& download, FileIdentity identity) {
    ZELVO_TRY(guard, lock_state(slot));
    auto& held = guard->download;
    if (held && held->path == download.path && held->identity == download.identity)
        held->identity = identity;
    return {};
}

}  // namespace

std::int32_t update_percent(std::uint64_t received, std::uint64_t total) {
    if (total == 0)
        return -1;
    double percent = std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
    return percent >= 100.0 ? 100 : static_cast<std::int32_t>(percent);
}

UpdateProgress update_progress(std::uint64_t received, std::uint64_t total) {
    return {received, total, update_percent(received, total)};
}

std::string update_progress_json(UpdateProgress const& progress) {
    nlohmann::ordered_json payload;
    payload["received"] = progress.received;
    payload["total"] = progress.total;
    payload["percent"] = progress.percent;
    return payload.dump();
}

void emit_update_progress(webview::AppHandle const& app, UpdateProgress const& progress) {
    (void)app.emit(kUpdateProgressEvent, update_progress_json(progress));
}

InstallerKind installer_kind(std::string_view file_name) {
    auto lower = text::ascii_lower(file_name);
    if (lower.ends_with(".exe"))
        return InstallerKind::Exe;
    if (lower.ends_with(".msi"))
        return InstallerKind::Msi;
    if (lower.ends_with(".appimage"))
        return InstallerKind::AppImage;
    return InstallerKind::Other;
}

process::Command installer_command(InstallerKind kind, std::filesystem::path const& path) {
    process::Command command;
    command.out = process::Stream::Discard;
    command.err = process::Stream::Discard;
    switch (kind) {
    case InstallerKind::Exe:
        // Started directly: a command interpreter would read the path again as its own syntax.
        command.program = path_utf8(path);
        command.args = {"/S", "/UPDATE", "/R"};
        command.hidden = true;
        break;
    case InstallerKind::Msi:
        command.program = "msiexec";
        command.args = {"/i", path_utf8(path), "/qn"};
        command.hidden = true;
        break;
    case InstallerKind::AppImage:
        command.program = path_utf8(path);
        break;
    case InstallerKind::Other:
        command.program = "xdg-open";
        command.args = {path_utf8(path)};
        break;
    }
    return command;
}

Result<std::filesystem::path> update_folder() {
    std::filesystem::path folder;
    auto const runtime = platform::environment_text("XDG_RUNTIME_DIR");
    if (runtime && runtime->starts_with('/') && platform::is_private_folder(utf8_path(*runtime))) {
        folder = utf8_path(*runtime) / "zelvo-update";
    } else {
        // Under a shared temporary folder the name is per user and checked below.
        folder = platform::temp_folder() / ("zelvo-update-" + platform::user_tag());
    }
    // Refused, not tightened: a folder opened up is someone's doing.
    auto made = platform::ensure_private_folder(folder, platform::OthersAccess::Refuse);
    if (!made && made.error().problem == platform::FolderProblem::Create)
        return os_failure(made.error().os_error);
    if (!made)
        return fail("unsafe", "update folder is not private");
    return folder;
}

void delayed_exit(webview::AppHandle const& app) {
    // A sleeping job holds only a handle, so a loop that ends first is not held up by it.
    bool queued = app.spawn_blocking([app] {
        std::this_thread::sleep_for(kExitDelay);
        app.exit(0);
    });
    if (!queued)
        app.exit(0);
}

Answer zelvo_update_begin(Call& call) {
    ZELVO_TRY(slot, update_slot(call));
    ZELVO_TRY(filename, call.args().text("filename"));
    ZELVO_TRY(total, call.args().optional_u64("total"));
    ZELVO_TRY(name, upload::check_installer_name(filename));
    ZELVO_TRY(folder, update_folder());
    auto path = folder / name;

    // A fresh file, never one that someone put in our place (link or not).
    auto identity = platform::create_fresh_file(path);
    if (!identity)
        return os_failure(identity.error());

    ZELVO_TRY(guard, lock_state(*slot));
    guard->download = UpdateDownload{path, total.value_or(0), 0, *identity};
    return nlohmann::json(path_text(path));
}

Answer zelvo_update_chunk(Call& call) {
    ZELVO_TRY(slot, update_slot(call));
    ZELVO_TRY(data, call.args().text("data"));
    ZELVO_TRY(bytes, upload::decode_base64_lenient(data));

    UpdateProgress progress;
    {
        ZELVO_TRY(guard, lock_state(*slot));
        auto& download = guard->download;
        if (!download)
            return refuse("no download in progress");
        auto identity = platform::append_checked(download->path, download->identity, bytes);
        if (!identity && identity.error().problem == platform::AppendProblem::Changed)
            return refuse("download file was changed");
        if (!identity)
            return os_failure(identity.error().os_error);
        download->identity = *identity;
        download->received += bytes.size();
        progress = update_progress(download->received, download->total);
    }
    emit_update_progress(call.app(), progress);
    return nlohmann::json(progress.received);
}

Answer zelvo_update_install(Call& call) {
    ZELVO_TRY(slot, update_slot(call));
    UpdateDownload download;
    {
        ZELVO_TRY(guard, lock_state(*slot));
        if (!guard->download)
            return refuse("no download in progress");
        download = *guard->download;
    }

    auto kind = installer_kind(download.path.filename().string());
    {
        // The file checked here is the one begin created and the chunks
        // filled; it is closed before the installer opens it.
        auto file = platform::ReceivedFile::open(download.path);
        auto state = file ? file->state() : std::unexpected(file.error());
        if (!state || state->identity != download.identity || state->size == 0 ||
            state->size != download.received)
            return refuse("incomplete download");
        if (download.total != 0 && download.total != download.received)
            return refuse("size mismatch");
        if (kind == InstallerKind::Exe || kind == InstallerKind::AppImage) {
            auto identity = file->make_executable();
            if (!identity)
                return refuse("Failed to start installer: " + os_error_text(identity.error()));
            // Our own mode change moves the change time; remember it, so that a
            // retry or a second install still knows the file.
            ZELVO_CHECK(remember_identity(*slot, download, *identity));
        }
    }

    auto child = process::ChildProcess::spawn(installer_command(kind, download.path));
    if (!child)
        return refuse("Failed to start installer: " + child.error().message);
    // msiexec turns down a command line it does not accept at once, and the
    // opener fails when nothing takes the file: neither started an installer.
    auto const watch = kind == InstallerKind::Msi     ? kMsiRefusalWatch
                       : kind == InstallerKind::Other ? kOpenerWatch
                                                      : std::chrono::milliseconds(0);
    if (watch.count() > 0 && child->ended_within(watch)) {
        auto outcome = child->wait();
        if (!outcome || !outcome->success()) {
            std::string how = outcome && outcome->exit_code ? "exited with code " + std::to_string(*outcome->exit_code)
                                                            : "ended at once";
            return refuse("Failed to start installer: " + installer_command(kind, download.path).program + " " + how);
        }
    } else {
        child->detach();
    }
    delayed_exit(call.app());
    return nlohmann::json(path_text(download.path));
}

}  // namespace zelvo::shell
