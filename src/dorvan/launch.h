// Starting one of the platform's installed programs by its folder or file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/process.h"
#include "base/result.h"

namespace zelvo::dorvan {

// Whether a folder's entry is a program that a launch of the folder may
// start; the OS side decides (src/dorvan/<os>/launch.cpp): on Windows an
// entry of any kind whose lower-cased name ends in ".exe", on Linux an
// executable regular file. An entry whose kind cannot be read is none.
bool counts_as_program(std::filesystem::directory_entry const& entry);

// The program to start in `folder`: among its programs whose lower-cased
// name does not begin with "unins", the first by ordinal path order. None
// when there is no such entry; the OS error text when the folder cannot be
// listed.
Result<std::optional<std::filesystem::path>> find_app_exe(std::filesystem::path const& folder);

// What a launch of `path` opens: the file itself, or the program of a folder.
// Errors are the page's texts.
Result<std::filesystem::path> launch_target(std::string_view path);

// The command that opens `target` as a double-click would (the OS side's):
// explorer with the target on Windows; on Linux an executable file itself,
// started in its own folder, and any other file through xdg-open.
process::Command open_command(std::filesystem::path const& target);

// Starts open_command(target), not waited for.
Result<void> open_target(std::filesystem::path const& target);

}  // namespace zelvo::dorvan
