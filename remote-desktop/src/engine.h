// The platform's remote-desktop engine: where it is installed, what it says
// about itself, and how the shell runs it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/elevation.h"

namespace zelvo::remote {

// Reads an environment variable as UTF-8; none when unset or not Unicode.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Where the engine may be, in the order it is looked for: beside the
// program (when its path is known), then under ProgramFiles and ProgramW6432
// when they name an absolute folder.
std::vector<std::filesystem::path> engine_candidates(std::optional<std::filesystem::path> const& executable,
                                                     EnvironmentLookup const& environment);

// The first candidate that is a file, links followed.
std::optional<std::filesystem::path> first_existing_file(std::span<std::filesystem::path const> candidates);

// The installed engine, from the running program's path and environment.
std::optional<std::filesystem::path> find_remote_engine();

// The info answer: a JSON object with the engine's own keys, "installed" and "id".
using EngineInfo = nlohmann::json;

// From what the engine printed for "--zelvo-info": the first line that starts
// with "{" read as a JSON object (else an empty one), "installed" true, and
// "id" kept only when "service" is true.
EngineInfo engine_info(std::string_view output);

// At least 8 characters, at most 128 bytes, no quote of either kind and no
// C0 control: a NUL would end the argument early and set another password.
bool acceptable_password(std::string_view password);

inline constexpr std::chrono::milliseconds kHiddenRunLimit = std::chrono::seconds(30);

struct EngineRun {
    std::string output;  // standard output, trimmed
    std::optional<int> exit_code;
    int signal = 0;
};

// Runs the engine with one argument, without a console window, and waits.
// Errors: the OS error text when it cannot start, or when it outlives `limit`
// (it is then ended with its process group) the runner's time-out text.
Result<EngineRun> run_engine_hidden(std::filesystem::path const& engine, std::string const& argument,
                                    std::chrono::milliseconds limit = kHiddenRunLimit);

// A run that ended with status 0, else "engine failed: exit code 3".
Result<void> engine_succeeded(EngineRun const& run);

// Starts the engine with administrator rights. The arguments may hold the
// password: they go only to the system's elevation service, never to a log.
Result<void> start_engine_elevated(std::filesystem::path const& engine, std::span<std::string const> args,
                                   platform::ElevatedWait wait);

}  // namespace zelvo::remote
