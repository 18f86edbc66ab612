#include "remote-desktop/src/engine.h"

#include <system_error>

#include "base/process.h"
#include "base/text.h"
#include "base/utf8_path.h"
#include "platform/environment.h"
#include "platform/known_folders.h"

namespace zelvo::remote {
namespace fs = std::filesystem;
namespace {

std::string_view without_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

std::optional<std::string_view> first_json_line(std::string_view output) {
    for (std::size_t start = 0; start <= output.size();) {
        auto end = output.find('\n', start);
        if (end == std::string_view::npos)
            end = output.size();
        auto line = text::trim(without_cr(output.substr(start, end - start)));
        if (line.starts_with('{'))
            return line;
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

std::vector<fs::path> engine_candidates(std::optional<fs::path> const& executable,
                                        EnvironmentLookup const& environment) {
    std::vector<fs::path> out;
    if (executable && executable->has_parent_path())
        out.push_back(executable->parent_path() / "engine" / "zelvoremotedesktop.exe");
    for (char const* variable : {"ProgramFiles", "ProgramW6432"}) {
        auto folder = environment(variable);
        if (!folder)
            continue;
        // An empty or relative value (on Windows also one without a drive, or
        // "C:Program Files") would name a file under the current folder or
        // drive, which is no install location and may be anyone's.
        if (!platform::is_absolute_folder(*folder))
            continue;
        fs::path const base = utf8_path(*folder) / "ZelvoRemoteDesktop";
        out.push_back(base / "ZelvoRemoteDesktop.exe");
        out.push_back(base / "zelvoremotedesktop.exe");
    }
    return out;
}

std::optional<fs::path> first_existing_file(std::span<fs::path const> candidates) {
    for (auto const& candidate : candidates) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error))
            return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> find_remote_engine() {
    auto candidates = engine_candidates(platform::running_executable(), platform::environment_text);
    return first_existing_file(candidates);
}

EngineInfo engine_info(std::string_view output) {
    EngineInfo info = nlohmann::json::object();
    if (auto line = first_json_line(output)) {
        auto parsed = nlohmann::json::parse(*line, nullptr, /*allow_exceptions=*/false);
        if (parsed.is_object())
            info = std::move(parsed);
    }
    info["installed"] = true;
    auto const service = info.find("service");
    bool const runs_as_service = service != info.end() && service->is_boolean() && service->get<bool>();
    if (!runs_as_service)
        info["id"] = nullptr;
    return info;
}

bool acceptable_password(std::string_view password) {
    if (password.size() > 128)
        return false;
    std::size_t characters = 0;
    for (unsigned char c : password) {
        if (c < 0x20 || c == '"' || c == '\'')
            return false;
        if ((c & 0xC0) != 0x80)
            ++characters;
    }
    return characters >= 8;
}

Result<EngineRun> run_engine_hidden(fs::path const& engine, std::string const& argument,
                                    std::chrono::milliseconds limit) {
    std::error_code error;
    auto const absolute = fs::absolute(engine, error);
    process::Command command;
    // A path, never a name looked up on PATH.
    command.program = path_utf8(error ? engine : absolute);
    command.args = {argument};
    command.out = process::Stream::Capture;
    command.err = process::Stream::Discard;
    command.hidden = true;
    ZELVO_TRY(outcome, process::run(command, limit));
    return EngineRun{std::string(text::trim(outcome.out)), outcome.exit_code, outcome.signal};
}

Result<void> engine_succeeded(EngineRun const& run) {
    if (run.exit_code == 0)
        return {};
    if (run.exit_code)
        return fail("engine-failed", "engine failed: exit code " + std::to_string(*run.exit_code));
    return fail("engine-failed", "engine failed: ended by signal " + std::to_string(run.signal));
}

Result<void> start_engine_elevated(fs::path const& engine, std::span<std::string const> args,
                                   platform::ElevatedWait wait) {
    auto started = platform::run_elevated(engine, args, wait);
    if (!started && started.error().code == "exit")
        return fail("engine-failed", "engine failed: " + started.error().message);
    return started;
}

}  // namespace zelvo::remote
