// The pseudo-terminal layer: a terminal of a given size, a shell started in
// it, its input and its output. Linux uses a real pseudo terminal
// (linux/pty.cpp), Windows the pseudo console (windows/pty.cpp).
//
//   auto pty = PseudoTerminal::open({30, 100});           // the controlling side
//   auto child = pty->start({.program = "/bin/bash"});    // then the child side is let go
//   auto input = pty->input();  auto output = pty->output();
//
// Every failure is answered with the OS error text.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "terminal/src/shells.h"

namespace zelvo::terminal {

struct PtyCommand {
    std::string program;  // a path, or a name searched on PATH
    std::vector<std::string> args;
    std::optional<std::string> working_dir;
    // Set over the layer's default environment for a new shell.
    std::vector<std::pair<std::string, std::string>> variables;
};

// The shell started in a terminal. Shared by the session, which may end it,
// and the output reader, which reaps it once the output has ended.
class PtyChild {
public:
    ~PtyChild();
    PtyChild(PtyChild const&) = delete;
    PtyChild& operator=(PtyChild const&) = delete;

    int pid() const;
    // Ends the shell and everything in its process group at once; nothing
    // once it was reaped, so a reused id is never hit.
    void kill();
    // Waits until the shell has ended, then reaps it; false when `stop`
    // came first or `limit` passed.
    bool reap(std::stop_token stop, std::optional<std::chrono::milliseconds> limit = std::nullopt);
    bool reaped() const;

    struct Native;
    explicit PtyChild(std::unique_ptr<Native> native);

private:
    std::unique_ptr<Native> native_;
};

// What the shell reads as keyboard input.
class PtyInput {
public:
    PtyInput(PtyInput&&) noexcept;
    PtyInput& operator=(PtyInput&&) noexcept;
    ~PtyInput();

    // Writes every byte, waiting for room at most `limit` in all: a shell
    // that does not read its input must not hold the caller. A write that
    // cannot finish in time fails with the OS text of EAGAIN; one still
    // waiting when `stop` is requested fails at once with code "stopped".
    Result<void> write_all(std::string_view bytes, std::chrono::milliseconds limit, std::stop_token stop = {});

    struct Native;
    explicit PtyInput(std::unique_ptr<Native> native);

private:
    std::unique_ptr<Native> native_;
};

// The shell's output; owned by the session's reader.
class PtyOutput {
public:
    PtyOutput(PtyOutput&&) noexcept;
    PtyOutput& operator=(PtyOutput&&) noexcept;
    ~PtyOutput();

    // Waits for output and answers what one read gave; 0 at the end of the
    // output: the shell and all it started let go of the terminal (on
    // Windows: the shell ended, which closes its console), the controlling
    // side was released, or `stop` was requested.
    Result<std::size_t> read(std::span<char> into, std::stop_token stop);

    struct Native;
    explicit PtyOutput(std::unique_ptr<Native> native);

private:
    std::unique_ptr<Native> native_;
};

// The controlling side. Releasing it closes the terminal, which ends its
// output for the reader.
class PseudoTerminal {
public:
    static Result<PseudoTerminal> open(TerminalSize size);

    PseudoTerminal(PseudoTerminal&&) noexcept;
    PseudoTerminal& operator=(PseudoTerminal&&) noexcept;
    ~PseudoTerminal();

    // Starts the command with the terminal as its console: the child in a
    // session of its own, the terminal its controlling terminal, no other
    // descriptor of ours inherited. The child side is let go afterwards.
    Result<std::shared_ptr<PtyChild>> start(PtyCommand const& command);
    Result<PtyInput> input();
    Result<PtyOutput> output();
    Result<void> resize(TerminalSize size);
    // The size the terminal has now.
    Result<TerminalSize> size() const;

    struct Native;
    explicit PseudoTerminal(std::unique_ptr<Native> native);

private:
    std::unique_ptr<Native> native_;
};

// What the layer offers a new session on this system.
std::vector<ShellInfo> available_shells();
// The program a session starts when the page names none.
std::string default_shell();
// The folder a shell starts in when the page names none that exists.
std::optional<std::string> home_folder();
bool is_folder(std::string const& path);

}  // namespace zelvo::terminal
