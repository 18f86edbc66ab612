#include "src/dorvan/installer.h"

#include "base/os_error.h"
#include "base/text.h"
#include "base/utf8_path.h"
#include "platform/upload_file.h"

namespace zelvo::dorvan {
namespace fs = std::filesystem;
namespace {

bool ends_with(fs::path const& file, std::string_view suffix) {
    return text::ascii_lower(path_utf8(file)).ends_with(suffix);
}

// The page's bytes arrive as 0600; an AppImage runs only once it may be executed.
Result<void> make_executable(fs::path const& file) {
    auto received = platform::ReceivedFile::open(file);
    if (!received)
        return fail("io", os_error_text(received.error()));
    if (auto made = received->make_executable(); !made)
        return fail("io", os_error_text(made.error()));
    return {};
}

}  // namespace

process::Command installer_command(fs::path const& file) {
    process::Command command;
    command.hidden = true;
    command.out = process::Stream::Discard;
    command.err = process::Stream::Discard;
    if (ends_with(file, ".msi")) {
        command.program = "msiexec";
        command.args = {"/i", path_utf8(file), "/qn"};
    } else if (ends_with(file, ".appimage")) {
        command.program = path_utf8(file);
    } else if (opened_by_system(file)) {
        command.program = "xdg-open";
        command.args = {path_utf8(file)};
    } else {
        command.program = path_utf8(file);
        command.args = {"/S"};
    }
    return command;
}

bool opened_by_system(fs::path const& file) { return ends_with(file, ".deb"); }

std::int32_t signed_exit_code(std::uint32_t code) { return static_cast<std::int32_t>(code); }

std::int32_t installer_exit_code(process::Outcome const& outcome) {
    if (outcome.exit_code)
        return signed_exit_code(static_cast<std::uint32_t>(*outcome.exit_code));
    return 128 + outcome.signal;
}

Result<std::int32_t> run_installer(fs::path const& file, std::string_view kind) {
    (void)kind;
    auto command = installer_command(file);
    if (ends_with(file, ".appimage"))
        ZELVO_CHECK(make_executable(file));
    auto outcome = process::run(command);
    if (!outcome)
        return fail(outcome.error().code, outcome.error().message);
    if (opened_by_system(file) && !outcome->success())
        return fail("start", command.program + " could not open the installer (exit " +
                                 std::to_string(installer_exit_code(*outcome)) + ")");
    return installer_exit_code(*outcome);
}

}  // namespace zelvo::dorvan
