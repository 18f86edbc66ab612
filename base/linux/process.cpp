#include "base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/os_error.h"
#include "base/text.h"
#include "base/linux/pidfd.h"
#include "base/linux/unique_fd.h"

extern char** environ;

namespace zelvo::process {
namespace fs = std::filesystem;
namespace {

Error os_failure(int code) { return Error{code == ENOENT ? "not-found" : "spawn", os_error_text(code)}; }

bool is_executable_file(fs::path const& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

std::string_view env_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

std::vector<std::string> child_environment(Command const& c) {
    std::vector<std::string> env;
    if (c.environment) {
        env = *c.environment;
    } else {
        for (char** e = environ; e && *e; ++e)
            env.emplace_back(*e);
    }
    for (auto const& [name, value] : c.environment_additions) {
        std::erase_if(env, [&](std::string const& entry) { return env_name(entry) == name; });
        env.push_back(name + "=" + value);
    }
    return env;
}

std::optional<std::string> path_of(std::vector<std::string> const& env) {
    for (auto const& entry : env)
        if (env_name(entry) == "PATH")
            return entry.substr(5);
    return std::nullopt;
}

struct Pipe {
    UniqueFd read, write;

    // Answers 0 or the errno value.
    int open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return errno;
        read.reset(fds[0]);
        write.reset(fds[1]);
        return 0;
    }
};

struct Actions {
    posix_spawn_file_actions_t a;
    Actions() { posix_spawn_file_actions_init(&a); }
    ~Actions() { posix_spawn_file_actions_destroy(&a); }
};

struct Attributes {
    posix_spawnattr_t a;
    Attributes() { posix_spawnattr_init(&a); }
    ~Attributes() { posix_spawnattr_destroy(&a); }
};

// Reads what is there now; answers false at end of file (and closes `fd`).
bool read_some(UniqueFd& fd, std::string& into) {
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<std::size_t>(n));
            if (static_cast<std::size_t>(n) < sizeof buf)
                return true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return true;
        fd.reset();
        return false;
    }
}

// After the child ended, takes what it left in the pipe without waiting for
// grandchildren that may still hold the write end.
void drain(UniqueFd& fd, std::string& into) {
    for (int round = 0; fd && round < 64; ++round) {
        std::size_t before = into.size();
        if (!read_some(fd, into) || into.size() == before)
            break;
    }
}

void kill_group(int pid) {
    // The child leads its own group: this also ends what it started.
    if (::kill(-pid, SIGKILL) != 0)
        ::kill(pid, SIGKILL);
}

}  // namespace

struct ChildProcess::Native {
    int pid = -1;
    UniqueFd pidfd;
    UniqueFd out;
    UniqueFd err;
    UniqueFd in;  // our end of the child's standard input, while input is left
    std::string input;
    std::size_t input_sent = 0;

    void close_fds() {
        for (UniqueFd* fd : {&pidfd, &out, &err, &in})
            fd->reset();
    }

    // Kills the child's process group and reaps the child.
    void kill() {
        if (pid <= 0)
            return;
        kill_group(pid);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
    }
};

namespace {

// Writes what the pipe takes now; closes our end once all is written or the
// child no longer reads, so the child sees the end of its input. SIGPIPE is
// held back on this thread meanwhile, and one it raised is taken, so a child
// that stops reading early never ends us.
void send_some(ChildProcess::Native& c) {
    sigset_t pipe_signal, before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    bool done = false;
    while (!done && c.input_sent < c.input.size()) {
        ssize_t n = ::write(c.in.get(), c.input.data() + c.input_sent, c.input.size() - c.input_sent);
        if (n > 0) {
            c.input_sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pthread_sigmask(SIG_SETMASK, &before, nullptr);
            return;
        } else {
            if (errno == EPIPE) {
                timespec now{};
                sigtimedwait(&pipe_signal, nullptr, &now);
            }
            done = true;
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    c.in.reset();
}

}  // namespace

std::string timed_out_text() { return os_error_text(ETIMEDOUT); }

std::optional<fs::path> find_program(std::string_view name, std::optional<std::string_view> path_variable) {
    if (name.empty())
        return std::nullopt;
    if (name.find('/') != std::string_view::npos) {
        fs::path p(name);
        if (!is_executable_file(p))
            return std::nullopt;
        std::error_code ec;
        auto abs = fs::absolute(p, ec);
        return ec ? p : abs;
    }
    std::string path;
    if (path_variable) {
        path = *path_variable;
    } else if (char const* p = std::getenv("PATH")) {
        path = p;
    }
    for (std::size_t start = 0; start <= path.size();) {
        auto end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        fs::path dir = path.substr(start, end - start);
        if (dir.empty())
            dir = ".";  // an empty entry means the current folder
        fs::path candidate = dir / name;
        if (is_executable_file(candidate)) {
            std::error_code ec;
            auto abs = fs::absolute(candidate, ec);
            return ec ? candidate : abs;
        }
        start = end + 1;
    }
    return std::nullopt;
}

Result<ChildProcess> ChildProcess::spawn(Command const& command) {
    ZELVO_CHECK(check_command(command));
    std::vector<std::string> env = child_environment(command);
    auto child_path = path_of(env);
    std::optional<fs::path> program;
    if (command.program.find('/') != std::string::npos) {
        // A path goes to the OS as it is, so its own error (EACCES, ENOEXEC...) is reported.
        std::error_code ec;
        program = fs::absolute(command.program, ec);
        if (ec)
            program = command.program;
    } else {
        program = find_program(command.program, child_path ? std::optional<std::string_view>(*child_path)
                                                           : std::optional<std::string_view>());
    }
    if (!program)
        return fail(os_failure(ENOENT));

    Actions actions;
    Pipe out, err;
    auto add_stream = [&](Command const&, Stream mode, int target, Pipe& pipe) -> int {
        switch (mode) {
        case Stream::Inherit:
            return 0;
        case Stream::Discard:
            return posix_spawn_file_actions_addopen(&actions.a, target, "/dev/null", O_WRONLY, 0);
        case Stream::Capture: {
            if (int rc = pipe.open())
                return rc;
            ::fcntl(pipe.read.get(), F_SETFL, O_NONBLOCK);
            return posix_spawn_file_actions_adddup2(&actions.a, pipe.write.get(), target);
        }
        }
        return 0;
    };
    // Input goes through a pipe: programs such as nft open /dev/stdin by
    // name, which a socket would refuse.
    Pipe in;
    if (command.input) {
        if (int rc = in.open())
            return fail(os_failure(rc));
        ::fcntl(in.write.get(), F_SETFL, O_NONBLOCK);
        if (int rc = posix_spawn_file_actions_adddup2(&actions.a, in.read.get(), STDIN_FILENO))
            return fail(os_failure(rc));
    } else if (int rc = posix_spawn_file_actions_addopen(&actions.a, STDIN_FILENO, "/dev/null", O_RDONLY, 0)) {
        return fail(os_failure(rc));
    }
    if (int rc = add_stream(command, command.out, STDOUT_FILENO, out))
        return fail(os_failure(rc));
    if (int rc = add_stream(command, command.err, STDERR_FILENO, err))
        return fail(os_failure(rc));
    if (command.working_dir)
        if (int rc = posix_spawn_file_actions_addchdir_np(&actions.a, command.working_dir->c_str()))
            return fail(os_failure(rc));
    // Descriptors of ours without FD_CLOEXEC (opened by a library, say) stay
    // out of the child, which could otherwise hold a file or socket open.
    if (int rc = posix_spawn_file_actions_addclosefrom_np(&actions.a, STDERR_FILENO + 1))
        return fail(os_failure(rc));

    Attributes attributes;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes.a, &none);
    // Signals we ignore (SIGPIPE, for one) must not stay ignored in the child.
    posix_spawnattr_setsigdefault(&attributes.a, &all);
    posix_spawnattr_setpgroup(&attributes.a, 0);
    posix_spawnattr_setflags(&attributes.a, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (auto const& a : command.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto const& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    if (int rc = posix_spawn(&pid, program->c_str(), &actions.a, &attributes.a, argv.data(), envp.data()))
        return fail(os_failure(rc));

    auto native = std::make_unique<Native>();
    native->pid = pid;
    native->pidfd.reset(open_pidfd(pid));
    native->out = std::move(out.read);
    native->err = std::move(err.read);
    if (command.input) {
        native->in = std::move(in.write);
        native->input = *command.input;
        if (native->input.empty()) {
            native->in.reset();
        }
    }
    return ChildProcess(std::move(native));
}

ChildProcess::ChildProcess(std::unique_ptr<Native> native) : native_(std::move(native)) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : native_(std::move(other.native_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        kill();
        native_ = std::move(other.native_);
    }
    return *this;
}

ChildProcess::~ChildProcess() { kill(); }

int ChildProcess::pid() const { return native_ ? native_->pid : -1; }
bool ChildProcess::running() const { return native_ && native_->pid > 0; }

bool ChildProcess::ended_within(std::chrono::milliseconds limit) const {
    // Only a process descriptor can be watched without reaping the child.
    if (!native_ || !native_->pidfd)
        return false;
    pollfd watch{native_->pidfd.get(), POLLIN, 0};
    int ready = 0;
    do
        ready = ::poll(&watch, 1, static_cast<int>(limit.count()));
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

void ChildProcess::kill() {
    if (!native_)
        return;
    native_->kill();
    native_->close_fds();
}

void ChildProcess::detach() {
    if (!native_)
        return;
    if (native_->pid > 0) {
        int pid = std::exchange(native_->pid, -1);
        std::thread([pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    native_->close_fds();
}

Result<Outcome> ChildProcess::wait(std::optional<std::chrono::milliseconds> limit) {
    if (!running())
        return fail("spawn", "no child to wait for");
    auto& c = *native_;
    using Clock = std::chrono::steady_clock;
    auto const deadline = limit ? std::optional(Clock::now() + *limit) : std::nullopt;
    Outcome outcome;
    std::string out_bytes, err_bytes;
    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(c.pid, &status, WNOHANG);
        if (r < 0 && errno != EINTR) {
            int code = errno;
            c.pid = -1;
            return fail(os_failure(code));
        }
        if (r == c.pid)
            break;
        int timeout_ms = -1;
        if (deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) {
                outcome.timed_out = true;
                kill_group(c.pid);
                while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            timeout_ms = static_cast<int>(std::min<long long>(left, 60'000));
        }
        pollfd fds[4];
        nfds_t n = 0;
        if (c.in) fds[n++] = {c.in.get(), POLLOUT, 0};
        if (c.out) fds[n++] = {c.out.get(), POLLIN, 0};
        if (c.err) fds[n++] = {c.err.get(), POLLIN, 0};
        if (c.pidfd) {
            fds[n++] = {c.pidfd.get(), POLLIN, 0};
        } else {
            // No process descriptor: look at the child again now and then.
            timeout_ms = timeout_ms < 0 ? 20 : std::min(timeout_ms, 20);
        }
        if (::poll(fds, n, timeout_ms) < 0 && errno != EINTR) {
            int code = errno;
            return fail(os_failure(code));
        }
        if (c.in) send_some(c);
        if (c.out) read_some(c.out, out_bytes);
        if (c.err) read_some(c.err, err_bytes);
    }
    c.pid = -1;
    drain(c.out, out_bytes);
    drain(c.err, err_bytes);
    c.close_fds();
    if (WIFEXITED(status))
        outcome.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    outcome.out = text::decode_utf8_lossy(out_bytes);
    outcome.err = text::decode_utf8_lossy(err_bytes);
    return outcome;
}

}  // namespace zelvo::process
