// Running a received installer silently and reading its exit code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/process.h"
#include "base/result.h"

namespace zelvo::dorvan {

// The child that installs `file`, chosen by its lower-cased name: ".msi"
// through msiexec, ".appimage" run itself, ".deb" handed to the system's
// opener, anything else (".exe") run itself with "/S". Started directly from
// an argument list, never through a command interpreter. Pure.
process::Command installer_command(std::filesystem::path const& file);

// An exit code as the page sees it: the 32 bits read as a signed number,
// so 0xC0000005 is -1073741819.
std::int32_t signed_exit_code(std::uint32_t code);

// The exit value of an ended child; one ended by a signal reads 128 + signal,
// as shells report it, so that it never passes for success.
std::int32_t installer_exit_code(process::Outcome const& outcome);

// Whether `file` goes to the system's opener, which hands it to another
// program and ends before that program has read it.
bool opened_by_system(std::filesystem::path const& file);

// Starts the installer, waits for it to end and answers its exit code. A
// program that cannot be started, and an opener that ends non-zero (it
// found nothing to hand the file to), are answered with an error; the file
// is left in place. `kind` is the page's hint and is not used.
Result<std::int32_t> run_installer(std::filesystem::path const& file, std::string_view kind);

}  // namespace zelvo::dorvan
