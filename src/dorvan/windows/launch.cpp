#include "src/dorvan/launch.h"

#include "base/process.h"
#include "base/unicode_class.h"
#include "base/utf8_path.h"

namespace zelvo::dorvan {
namespace fs = std::filesystem;

bool counts_as_program(fs::directory_entry const& entry) {
    return text::lower_case(path_utf8(entry.path().filename())).ends_with(".exe");
}

Result<void> open_target(fs::path const& target) {
    // The shell opens it as a double-click would: a program starts, any other
    // file opens in the program it belongs to.
    process::Command command;
    command.program = "explorer.exe";
    command.args = {path_utf8(target)};
    command.out = process::Stream::Discard;
    command.err = process::Stream::Discard;
    auto started = process::start_detached(std::move(command));
    if (!started)
        return fail(started.error().code, started.error().message);
    return {};
}

}  // namespace zelvo::dorvan
