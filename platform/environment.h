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

}  // namespace zelvo::platform
