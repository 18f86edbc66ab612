// The runner's parts that are the same on every OS.
#include "base/process.h"

#include "base/os_text.h"

namespace zelvo::process {

Result<void> check_command(Command const& command) {
    ZELVO_CHECK(check_os_text(command.program));
    ZELVO_CHECK(check_os_texts(command.args));
    if (command.working_dir) {
        auto const& dir = command.working_dir->native();
        if (dir.find(std::filesystem::path::value_type{}) != dir.npos)
            return fail("invalid-argument", invalid_argument_text());
    }
    if (command.environment)
        ZELVO_CHECK(check_os_texts(*command.environment));
    for (auto const& [name, value] : command.environment_additions) {
        ZELVO_CHECK(check_os_text(name));
        ZELVO_CHECK(check_os_text(value));
    }
    return {};
}

Result<Outcome> run(Command const& command, std::optional<std::chrono::milliseconds> limit) {
    auto child = ChildProcess::spawn(command);
    if (!child)
        return fail(child.error());
    auto outcome = child->wait(limit);
    if (outcome && outcome->timed_out)
        return fail("timed-out", timed_out_text());
    return outcome;
}

std::string run_hidden(std::string program, std::vector<std::string> args,
                       std::optional<std::chrono::milliseconds> limit) {
    auto r = run({.program = std::move(program), .args = std::move(args), .err = Stream::Discard, .hidden = true},
                 limit);
    return r ? std::move(r->out) : std::string();
}

Result<int> start_detached(Command command) {
    for (Stream* s : {&command.out, &command.err})
        if (*s == Stream::Capture)
            *s = Stream::Discard;
    auto child = ChildProcess::spawn(command);
    if (!child)
        return fail(child.error());
    int pid = child->pid();
    child->detach();
    return pid;
}

}  // namespace zelvo::process
