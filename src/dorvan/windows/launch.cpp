#include "src/dorvan/launch.h"

#include "base/unicode_class.h"
#include "base/utf8_path.h"

namespace zelvo::dorvan {
namespace fs = std::filesystem;

bool counts_as_program(fs::directory_entry const& entry) {
    return text::lower_case(path_utf8(entry.path().filename())).ends_with(".exe");
}

process::Command open_command(fs::path const& target) {
    // The shell opens it as a double-click would: a program starts, any other
    // file opens in the program it belongs to.
    return {.program = "explorer.exe", .args = {path_utf8(target)}};
}

}  // namespace zelvo::dorvan
