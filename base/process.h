// The one runner for child programs: started from a program and an argument
// list, never through a shell or a command line that cmd re-reads.
//
//   auto r = process::run({.program = "netsh", .args = {"advfirewall", "show", "rule"},
//                          .hidden = true}, 30s);
//   if (!r) return fail(r.error());   // message: the OS error text
//   use(r->out);                      // UTF-8, invalid sequences replaced
//
// Every start refuses a program, argument, working folder or environment entry
// holding U+0000 ("Invalid argument (os error 22)"), keeps stdin empty (or
// feeds it `input`), puts
// the child in a process group of its own and lets it inherit none of our
// descriptors but the three standard streams. The OS sides are linux/ and
// windows/ (CREATE_NO_WINDOW for hidden children; arguments quoted by the
// Windows rules, windows_command_line.h).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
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
    // Fed to the child's standard input, which then ends; none keeps it empty.
    std::optional<std::string> input;
    Stream out = Stream::Capture;
    Stream err = Stream::Discard;
    // Without a console window. Nothing to do on Linux; on Windows the start
    // passes CREATE_NO_WINDOW (0x08000000).
    bool hidden = false;
};

// Fails with code "invalid-argument" and the OS text of EINVAL when a text of
// the command holds a NUL; spawn() runs it first.
Result<void> check_command(Command const& command);

// The OS error text of a time-out: "Connection timed out (os error 110)" here.
std::string timed_out_text();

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
    // Errors: code "not-found" when the program does not exist,
    // "invalid-argument" for a NUL (check_command), else "spawn"; the message
    // is the OS error text ("No such file or directory (os error 2)").
    static Result<ChildProcess> spawn(Command const& command);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;
    ~ChildProcess();

    int pid() const;
    bool running() const;

    // Collects the captured output and waits for the end, reading both
    // streams as they come so a child that floods one never blocks. At
    // `limit` the child's process group is killed and the outcome says
    // timed_out (with what it printed until then).
    Result<Outcome> wait(std::optional<std::chrono::milliseconds> limit = std::nullopt);

    // True when the child ends within `limit`; it is left for wait() to
    // collect. False also where the system cannot watch it without a wait.
    bool ended_within(std::chrono::milliseconds limit) const;

    // Kills the child's process group and reaps it.
    void kill();

    // Lets the child run on; it is reaped in the background when it ends.
    void detach();

    struct Native;  // the OS side's handles

private:
    explicit ChildProcess(std::unique_ptr<Native> native);

    std::unique_ptr<Native> native_;
};

// Starts, then waits as ChildProcess::wait does; a child still running at
// `limit` is ended with its process group and the call fails with code
// "timed-out" and timed_out_text().
Result<Outcome> run(Command const& command, std::optional<std::chrono::milliseconds> limit = std::nullopt);

// A hidden child's standard output, untrimmed; "" when it cannot start or
// runs past `limit`. Standard error and the exit status are not looked at.
// For the system queries whose callers read "" as "nothing there".
std::string run_hidden(std::string program, std::vector<std::string> args,
                       std::optional<std::chrono::milliseconds> limit = std::nullopt);

// Starts a child that outlives the call; captured streams are discarded.
Result<int> start_detached(Command command);

// The program's path, from a name searched on the PATH of the environment
// (our own when `path_variable` is none), or from a path given with a '/'.
std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  std::optional<std::string_view> path_variable = std::nullopt);

}  // namespace zelvo::process
