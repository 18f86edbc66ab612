#include "src/dorvan/launch.h"

#include <unistd.h>

#include <system_error>

namespace zelvo::dorvan {
namespace fs = std::filesystem;
namespace {

// ".exe" marks nothing here: a program is a file we may execute.
bool executable_file(fs::path const& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

bool counts_as_program(fs::directory_entry const& entry) { return executable_file(entry.path()); }

process::Command open_command(fs::path const& target) {
    process::Command command;
    if (executable_file(target)) {
        // The path has a '/', so it is not looked up on PATH; the program's
        // own folder is where it finds what it ships with.
        command.program = target.string();
        command.working_dir = target.parent_path();
    } else {
        command.program = "xdg-open";
        command.args = {target.string()};
    }
    return command;
}

}  // namespace zelvo::dorvan
