// Child processes started from an argument list, never through a shell.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace zelvo::process {

enum class Stream {
    Discard,  // /dev/null
    Capture,  // read by wait(), decoded as UTF-8
    Inherit,  // the parent's own
};

struct Command {
    // A bare name is searched on PATH (the child's PATH when `environment` or
    // `environment_additions` set one); a name with a '/' is a path.
    std::string program;
    std::vector<std::string> args;
    std::optional<std::filesystem::path> working_dir;
    // The child's whole environment as "NAME=value" entries; none inherits ours.
    std::optional<std::vector<std::string>> environment;
    // Set on top of the environment above (or the inherited one).
    std::vector<std::pair<std::string, std::string>> environment_additions;
    Stream out = Stream::Capture;
    Stream err = Stream::Discard;
    // Without a console window. Nothing to do on Linux; on Windows the start
    // passes CREATE_NO_WINDOW (0x08000000).
    bool hidden = false;
};

struct Outcome {
    std::optional<int> exit_code;  // none when a signal ended the child
    int signal = 0;
    bool timed_out = false;  // killed at the time limit
    std::string out;         // standard output, invalid UTF-8 replaced by U+FFFD
    std::string err;

    bool success() const { return exit_code == 0; }
};

// Owns a started child. Destroying it while the child runs kills the child's
// process group and reaps it, so an early return leaves no process behind.
class ChildProcess {
public:
    // Errors: code "not-found" when the program does not exist, else "spawn";
    // the message is the OS error text ("No such file or directory (os error 2)").
    static Result<ChildProcess> spawn(Command const& command);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;
    ~ChildProcess();

    int pid() const { return pid_; }
    bool running() const { return pid_ > 0; }

    // Collects the captured output and waits for the end. At `limit` the
    // child's process group is killed and the outcome says timed_out.
    Result<Outcome> wait(std::optional<std::chrono::milliseconds> limit = std::nullopt);

    // Kills the child's process group and reaps it.
    void kill();

    // Lets the child run on; it is reaped in the background when it ends.
    void detach();

private:
    ChildProcess() = default;
    void close_fds();

    int pid_ = -1;
    int pidfd_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
};

// Starts, then waits as ChildProcess::wait does.
Result<Outcome> run(Command const& command, std::optional<std::chrono::milliseconds> limit = std::nullopt);

// Starts a child that outlives the call; captured streams are discarded.
Result<int> start_detached(Command command);

// The program's path, from a name searched on the PATH of the environment
// (our own when `path_variable` is none), or from a path given with a '/'.
std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  std::optional<std::string_view> path_variable = std::nullopt);

}  // namespace zelvo::process
