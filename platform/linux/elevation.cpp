// pkexec asks polkit, then replaces itself by the program: it ends with 126
// when the prompt was dismissed and 127 when the user may not elevate, and
// otherwise with the program's own status.
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/os_error.h"
#include "base/process.h"
#include "platform/elevation.h"

namespace zelvo::platform {
namespace {

Result<void> judge(process::Outcome const& outcome) {
    if (outcome.exit_code == 0)
        return {};
    if (outcome.exit_code == 126)
        return fail("dismissed", "elevation dismissed");
    if (outcome.exit_code == 127)
        return fail("not-authorised", "elevation not authorised");
    if (outcome.exit_code)
        return fail("exit", "exit code " + std::to_string(*outcome.exit_code));
    return fail("exit", "ended by signal " + std::to_string(outcome.signal));
}

// The kernel's name of a process: its program's file name, cut to 15 bytes.
std::string task_name(std::filesystem::path const& program) { return program.filename().string().substr(0, 15); }

std::optional<std::string> current_task_name(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!in || !std::getline(in, name))
        return std::nullopt;
    return name;
}

bool has_ended(int pid) {
    siginfo_t info{};
    // WNOWAIT leaves the child for ChildProcess::wait to reap.
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

}  // namespace

Result<void> run_elevated(std::filesystem::path const& program, std::span<std::string const> args,
                          ElevatedWait wait) {
    auto broker = process::find_program("pkexec");
    if (!broker)
        return fail("not-found", os_error_text(ENOENT));
    std::error_code error;
    auto absolute = std::filesystem::absolute(program, error);
    process::Command command;
    command.program = broker->string();
    command.args.push_back(error ? program.string() : absolute.string());
    command.args.insert(command.args.end(), args.begin(), args.end());
    command.out = process::Stream::Discard;
    command.err = process::Stream::Discard;
    ZELVO_TRY(child, process::ChildProcess::spawn(command));

    if (wait == ElevatedWait::UntilEnd) {
        ZELVO_TRY(outcome, child.wait());
        return judge(outcome);
    }
    // The start counts once pkexec has become the program; a refusal shows
    // as pkexec ending first.
    std::string const waiting_name = task_name(*broker);
    for (;;) {
        if (has_ended(child.pid())) {
            ZELVO_TRY(outcome, child.wait());
            return judge(outcome);
        }
        if (auto name = current_task_name(child.pid()); name && *name != waiting_name) {
            child.detach();
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace zelvo::platform
