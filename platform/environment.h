// What the running program knows of itself and its environment.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo::platform {

// The variable's value as UTF-8; none when it is unset or not valid Unicode.
std::optional<std::string> environment_text(std::string_view name);

// The path of the running program's executable file, when the system tells it.
std::optional<std::filesystem::path> running_executable();

// This process's id, as the system shows it to others.
int process_id();

// This user, as a word for per-user names under a folder that all users
// share ("zelvo-update-<tag>"): the effective user id on Linux, the account's
// security identifier on Windows.
std::string user_tag();

}  // namespace zelvo::platform
