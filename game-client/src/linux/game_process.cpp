#include "game-client/src/game_process.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "base/process.h"

namespace zelvo::game::platform {
namespace {

class LinuxGame final : public GameProcess {
public:
    explicit LinuxGame(process::ChildProcess child) : child_(std::move(child)) {}
    // ChildProcess kills a live child when it goes; the game must run on.
    ~LinuxGame() override {
        try {
            if (child_.running())
                child_.detach();
        } catch (...) {
            // No thread left to reap it: the game still runs, a zombie later.
        }
    }

    std::uint32_t pid() const override { return static_cast<std::uint32_t>(child_.pid()); }
    // Only the end counts here, not how it ended.
    void wait() override { (void)child_.wait(); }

private:
    process::ChildProcess child_;
};

}  // namespace

Result<std::unique_ptr<GameProcess>> start_game_process(GameStart const& start) {
    // Installed files carry no mode bits from the manifest; the recorded
    // executable is verified, so its owner may run it.
    std::error_code ec;
    auto mode = std::filesystem::status(start.program, ec).permissions();
    if (!ec && (mode & std::filesystem::perms::owner_exec) == std::filesystem::perms::none)
        std::filesystem::permissions(start.program, std::filesystem::perms::owner_exec,
                                     std::filesystem::perm_options::add, ec);

    process::Command command;
    command.program = start.program.string();
    command.args = start.args;
    command.working_dir = start.working_dir;
    command.environment = start.environment;
    command.out = process::Stream::Discard;
    command.err = process::Stream::Discard;
    auto child = process::ChildProcess::spawn(command);
    if (!child)
        return fail(std::move(child.error()));
    return std::make_unique<LinuxGame>(std::move(*child));
}

std::vector<std::string> current_environment() {
    std::vector<std::string> entries;
    for (char** entry = ::environ; entry != nullptr && *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

}  // namespace zelvo::game::platform
