// The layer over a real pseudo terminal. The controlling side is non-blocking
// (a shell that stops reading must not hold a writer), the shell leads a
// session of its own with the terminal as its controlling terminal, and every
// descriptor of ours is close-on-exec and closed in the child besides, so no
// other session's child keeps this terminal open.
#include "base/linux/unique_fd.h"
#include "terminal/src/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/os_error.h"
#include "base/linux/pidfd.h"

extern char** environ;

namespace zelvo::terminal {
namespace {

// Pairs a code for the caller with the system's text for an errno value.
std::unexpected<Error> os_failure(std::string code, int error) { return fail(std::move(code), os_error_text(error)); }

// A flag that poll() can wait for.
struct Signal {
    // Nothing here reads the counter back, so once raised the descriptor stays readable and wakes
    // every later poll() as well.
    UniqueFd fd{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    void raise() const {
        std::uint64_t one = 1;
        // The result can be ignored: a full counter refuses the write, but is readable already.
        [[maybe_unused]] auto n = ::write(fd.get(), &one, sizeof one);
    }
};

// Raises `signal` for as long as the object lives, once `stop` is requested.
struct StopWatch {
    // Declared before the callback so that it is built first and destroyed last. If stop was
    // already requested, the callback runs inside the constructor and needs the descriptor then.
    Signal signal;
    std::stop_callback<std::function<void()>> callback;
    explicit StopWatch(std::stop_token const& stop)
        : callback(stop, std::function<void()>([this] { signal.raise(); })) {}
};

using process::open_pidfd;

// Time left as a poll() timeout: -1 waits without limit, 0 means the deadline has passed. The cap
// of one hour (3,600,000 ms) keeps the value within int; callers loop, so a longer wait is done in
// several polls.
int poll_ms(std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (!deadline)
        return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1000 * 60 * 60));
}

}  // namespace

// ---- the child ----

struct PtyChild::Native {
    // Guards reaped and the use of pid for signalling and waiting. Once the child is reaped the
    // system may give its pid to another process, so checking the flag and acting on the pid must
    // happen under one lock.
    mutable std::mutex mutex;
    int pid = -1;
    UniqueFd pidfd;
    bool reaped = false;

    // Under `mutex`.
    bool try_reap() {
        if (reaped)
            return true;
        int status = 0;
        int r;
        do {
            // WNOHANG makes this return 0 while the child still runs, so the lock is held only
            // briefly.
            r = ::waitpid(pid, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        // ECHILD means there is no such child left to wait for, so asking again would never give
        // another answer.
        if (r == pid || (r < 0 && errno == ECHILD))
            reaped = true;
        return reaped;
    }
};

PtyChild::PtyChild(std::unique_ptr<Native> native) : native_(std::move(native)) {}

// Kills before waiting, since the wait has no limit and a running shell would hold it up. Waiting
// here also leaves no zombie when nobody called reap().
PtyChild::~PtyChild() {
    if (!native_)
        return;
    kill();
    std::scoped_lock lock(native_->mutex);
    if (!native_->reaped) {
        while (::waitpid(native_->pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        native_->reaped = true;
    }
}

int PtyChild::pid() const { return native_->pid; }

bool PtyChild::reaped() const {
    std::scoped_lock lock(native_->mutex);
    return native_->reaped;
}

// The shell was started as a session leader, so its pid is also its process group's id and the
// negative pid reaches that whole group. Programs that moved to other groups are not hit. The lock
// keeps a reap on another thread from freeing the pid between the check and the signals.
void PtyChild::kill() {
    std::scoped_lock lock(native_->mutex);
    // Until it is reaped the id is still ours, a zombie at worst.
    if (native_->reaped)
        return;
    ::kill(-native_->pid, SIGKILL);
    ::kill(native_->pid, SIGKILL);
}

// True once the child is reaped, false when stop or the limit came first; without a limit only
// those two ends remain, the child's or the stop. The child is looked at before stop and deadline,
// so one that has already ended gives true even then. It does not kill: a caller that wants a
// quick end calls kill() first.
bool PtyChild::reap(std::stop_token stop, std::optional<std::chrono::milliseconds> limit) {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (limit)
        deadline = std::chrono::steady_clock::now() + *limit;
    StopWatch watch(stop);
    for (;;) {
        {
            std::scoped_lock lock(native_->mutex);
            if (native_->try_reap())
                return true;
        }
        if (stop.stop_requested())
            return false;
        int timeout = poll_ms(deadline);
        if (deadline && timeout == 0)
            return false;
        // A pidfd becomes readable when the process ends, so the thread sleeps until the exit, the
        // stop or the deadline. The next round does the actual reaping.
        if (native_->pidfd.get() >= 0) {
            pollfd fds[2] = {{native_->pidfd.get(), POLLIN, 0}, {watch.signal.fd.get(), POLLIN, 0}};
            ::poll(fds, 2, timeout);
        } else {
            // Without pidfd: look again shortly.
            pollfd fds[1] = {{watch.signal.fd.get(), POLLIN, 0}};
            ::poll(fds, 1, timeout < 0 ? 20 : std::min(timeout, 20));
        }
    }
}

// ---- input and output ----

struct PtyInput::Native {
    UniqueFd fd;
};

PtyInput::PtyInput(std::unique_ptr<Native> native) : native_(std::move(native)) {}
PtyInput::PtyInput(PtyInput&&) noexcept = default;
PtyInput& PtyInput::operator=(PtyInput&&) noexcept = default;
PtyInput::~PtyInput() = default;

// The limit covers the whole text, not each write. On failure a first part may already have
// reached the terminal, and the result does not say how much. Empty input succeeds at once, even
// after a stop.
Result<void> PtyInput::write_all(std::string_view bytes, std::chrono::milliseconds limit, std::stop_token stop) {
    auto const deadline = std::chrono::steady_clock::now() + limit;
    // Made only when a write has to wait, so the usual write that fits at once needs no eventfd.
    std::optional<StopWatch> watch;
    bool waited = false;
    while (!bytes.empty()) {
        if (stop.stop_requested())
            return fail("stopped", "the write was stopped");
        ssize_t n = ::write(native_->fd.get(), bytes.data(), bytes.size());
        if (n > 0) {
            // A terminal may accept only part of the bytes; the rest goes round again.
            bytes.remove_prefix(static_cast<std::size_t>(n));
            waited = false;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return os_failure("write", errno);
        int timeout = poll_ms(deadline);
        // Running out of time is reported as EAGAIN, the reason the last write made no progress.
        if (timeout == 0)
            return os_failure("write", EAGAIN);
        if (waited) {
            // poll() said there was room and there was none: do not spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!watch)
            watch.emplace(stop);
        pollfd fds[2] = {{native_->fd.get(), POLLOUT, 0}, {watch->signal.fd.get(), POLLIN, 0}};
        ::poll(fds, 2, timeout);
        // Nothing holds the child side any more, so nothing will ever read
        // the input; the kernel would go on answering EAGAIN.
        if (fds[0].revents & POLLHUP)
            return os_failure("write", EIO);
        waited = true;
    }
    return {};
}

struct PtyOutput::Native {
    UniqueFd fd;
    std::shared_ptr<Signal> closed;  // raised when the controlling side is released
};

PtyOutput::PtyOutput(std::unique_ptr<Native> native) : native_(std::move(native)) {}
PtyOutput::PtyOutput(PtyOutput&&) noexcept = default;
PtyOutput& PtyOutput::operator=(PtyOutput&&) noexcept = default;
PtyOutput::~PtyOutput() = default;

// Blocks without a limit until there is output. A result of 0 tells the caller to finish: the
// child side is gone, the controlling side was released, or stop was requested.
Result<std::size_t> PtyOutput::read(std::span<char> into, std::stop_token stop) {
    StopWatch watch(stop);
    for (;;) {
        if (stop.stop_requested())
            return 0;
        pollfd fds[3] = {{native_->fd.get(), POLLIN, 0},
                         {native_->closed->fd.get(), POLLIN, 0},
                         {watch.signal.fd.get(), POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return os_failure("read", errno);
        }
        // Checked before the terminal itself, so a release or a stop ends the reading even when a
        // program keeps printing. Output still waiting is then left unread.
        if (fds[1].revents || fds[2].revents)
            return 0;
        ssize_t n = ::read(native_->fd.get(), into.data(), into.size());
        if (n >= 0)
            return static_cast<std::size_t>(n);
        // The descriptor is non-blocking, so a wake-up without data leads back to poll() instead
        // of holding the thread where no stop could reach it.
        if (errno == EINTR || errno == EAGAIN)
            continue;
        // EIO: nothing holds the child side any more.
        if (errno == EIO)
            return 0;
        return os_failure("read", errno);
    }
}

// ---- the controlling side ----

struct PseudoTerminal::Native {
    // Input and output work on duplicates of this descriptor, so closing it does not by itself
    // close the terminal.
    UniqueFd master;
    UniqueFd child_side;  // held until the shell has started, so the terminal never hangs up before
    // Also marks whether a shell may still be started: start() clears it on success.
    std::string child_path;
    std::shared_ptr<Signal> closed = std::make_shared<Signal>();

    // A reader's duplicate keeps the terminal open, so it would see no end from the closing alone.
    // Raising the flag wakes it, and shared ownership keeps the flag valid for readers that
    // outlive this object.
    ~Native() {
        if (closed)
            closed->raise();
    }
};

PseudoTerminal::PseudoTerminal(std::unique_ptr<Native> native) : native_(std::move(native)) {}
PseudoTerminal::PseudoTerminal(PseudoTerminal&&) noexcept = default;
PseudoTerminal& PseudoTerminal::operator=(PseudoTerminal&&) noexcept = default;
PseudoTerminal::~PseudoTerminal() = default;

namespace {

// The pixel sizes stay 0 from the initialisation.
Result<void> set_size(int fd, TerminalSize size) {
    winsize ws{};
    ws.ws_row = size.rows;
    ws.ws_col = size.cols;
    if (::ioctl(fd, TIOCSWINSZ, &ws) != 0)
        return os_failure("resize", errno);
    return {};
}

}  // namespace

// The child side can be opened only after grantpt and unlockpt. O_NOCTTY keeps this process from
// getting the terminal as its own controlling terminal. The size is set before any shell runs, so
// the first program to ask already sees it.
Result<PseudoTerminal> PseudoTerminal::open(TerminalSize size) {
    auto native = std::make_unique<Native>();
    if (native->closed->fd.get() < 0)
        return os_failure("open", errno);
    native->master = UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    int const m = native->master.get();
    if (m < 0)
        return os_failure("open", errno);
    if (::grantpt(m) != 0 || ::unlockpt(m) != 0)
        return os_failure("open", errno);
    char name[128];
    if (int e = ::ptsname_r(m, name, sizeof name); e != 0)
        return os_failure("open", e);
    native->child_path = name;
    native->child_side = UniqueFd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (native->child_side.get() < 0)
        return os_failure("open", errno);
    ZELVO_CHECK(set_size(m, size));
    return PseudoTerminal(std::move(native));
}

// Succeeds once per terminal. A failed attempt leaves the child side and its path in place, so
// another program can be tried.
Result<std::shared_ptr<PtyChild>> PseudoTerminal::start(PtyCommand const& command) {
    // Gathers the strings that go to the system as C strings, only to look for NUL bytes: one
    // inside would silently cut the text short there.
    std::vector<std::string> texts{command.program};
    texts.insert(texts.end(), command.args.begin(), command.args.end());
    if (command.working_dir)
        texts.push_back(*command.working_dir);
    for (auto const& [name, value] : command.variables)
        texts.push_back(name + "=" + value);
    for (auto const& t : texts)
        if (t.find('\0') != std::string::npos)
            return os_failure("invalid-argument", EINVAL);
    if (native_->child_path.empty())
        return fail("spawn", "the terminal's shell has already started");

    std::vector<std::string> env;
    // Inherited entries whose name is set by the command are dropped and the command's own are
    // added after, so an inherited TERM=dumb does not stand beside TERM=xterm-256color. Names
    // compare exactly, with case.
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        std::string_view name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (auto const& v : command.variables)
            replaced = replaced || v.first == name;
        if (!replaced)
            env.emplace_back(entry);
    }
    for (auto const& [name, value] : command.variables)
        env.push_back(name + "=" + value);

    // These hold pointers into command and env, so env must be complete before this point and both
    // must stay unchanged until the spawn returns.
    std::vector<char*> argv, envp;
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (auto const& a : command.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Frees both spawn objects on every way out, failed spawns included.
    struct Cleanup {
        posix_spawn_file_actions_t* a;
        posix_spawnattr_t* b;
        ~Cleanup() {
            posix_spawn_file_actions_destroy(a);
            posix_spawnattr_destroy(b);
        }
    } cleanup{&actions, &attr};

    // A new session first; the first terminal its leader opens without
    // O_NOCTTY becomes its controlling terminal.
    sigset_t none, all;
    // Blocked and ignored signals would pass through exec into the shell, so it starts with
    // nothing blocked and default handling. SIGKILL and SIGSTOP are left out because their
    // handling cannot be changed.
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // The actions run in this order: the terminal becomes descriptor 0, is copied to 1 and 2, and
    // then everything from 3 up is closed.
    posix_spawn_file_actions_addopen(&actions, 0, native_->child_path.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Runs before the exec, so a relative program path with a slash is looked up from this folder.
    if (command.working_dir)
        posix_spawn_file_actions_addchdir_np(&actions, command.working_dir->c_str());

    pid_t pid = -1;
    // A bare name such as "sh" is searched in the PATH of this process, not in one given in
    // command.variables.
    bool const has_slash = command.program.find('/') != std::string::npos;
    int const e = has_slash ? ::posix_spawn(&pid, command.program.c_str(), &actions, &attr, argv.data(), envp.data())
                            : ::posix_spawnp(&pid, command.program.c_str(), &actions, &attr, argv.data(), envp.data());
    // posix_spawn returns the error number itself instead of setting errno.
    if (e != 0)
        return os_failure(e == ENOENT ? "not-found" : "spawn", e);

    // The shell holds the child side now; ours would keep the terminal
    // open after the shell ended.
    native_->child_side.reset();
    native_->child_path.clear();
    auto child = std::make_unique<PtyChild::Native>();
    child->pid = pid;
    // The child has not been reaped yet, so the pid still means this child even if it has already
    // ended. If no descriptor comes back, reap() looks every 20 ms instead.
    child->pidfd = UniqueFd(open_pidfd(pid));
    return std::make_shared<PtyChild>(std::move(child));
}

// The duplicate shares the open file with the master and so is non-blocking too, which write_all()
// relies on. It is numbered 3 or higher, clear of the standard streams, and stays usable after
// this object is gone.
Result<PtyInput> PseudoTerminal::input() {
    int fd = ::fcntl(native_->master.get(), F_DUPFD_CLOEXEC, 3);
    if (fd < 0)
        return os_failure("stream", errno);
    auto n = std::make_unique<PtyInput::Native>();
    n->fd = UniqueFd(fd);
    return PtyInput(std::move(n));
}

Result<PtyOutput> PseudoTerminal::output() {
    int fd = ::fcntl(native_->master.get(), F_DUPFD_CLOEXEC, 3);
    if (fd < 0)
        return os_failure("stream", errno);
    auto n = std::make_unique<PtyOutput::Native>();
    n->fd = UniqueFd(fd);
    // Shared so that releasing the controlling side ends this reader.
    n->closed = native_->closed;
    return PtyOutput(std::move(n));
}

// When the size changes, the kernel sends SIGWINCH to the terminal's foreground process group.
Result<void> PseudoTerminal::resize(TerminalSize size) { return set_size(native_->master.get(), size); }

Result<TerminalSize> PseudoTerminal::size() const {
    winsize ws{};
    if (::ioctl(native_->master.get(), TIOCGWINSZ, &ws) != 0)
        return os_failure("resize", errno);
    return TerminalSize{ws.ws_row, ws.ws_col};
}

// ---- what a session can start ----

namespace {

// stat follows links, so a link to a missing target does not exist here.
bool exists(std::string const& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The user database comes before SHELL, and an empty entry counts as none. The text is copied
// because getpwuid returns storage that a later call may overwrite.
std::optional<std::string> login_shell() {
    if (passwd const* pw = ::getpwuid(::getuid()); pw && pw->pw_shell && *pw->pw_shell)
        return std::string(pw->pw_shell);
    if (char const* shell = std::getenv("SHELL"); shell && *shell)
        return std::string(shell);
    return std::nullopt;
}

}  // namespace

// If the file cannot be read the text is simply empty, and the login shell is still passed on.
std::vector<ShellInfo> available_shells() {
    std::ifstream in("/etc/shells");
    std::stringstream text;
    text << in.rdbuf();
    return unix_shells(text.str(), login_shell(), exists);
}

// front() needs a list with at least one shell.
std::string default_shell() { return available_shells().front().path; }

std::optional<std::string> home_folder() {
    if (char const* home = std::getenv("HOME"))
        return std::string(home);
    return std::nullopt;
}

// An empty path is refused before asking the system; a link to a folder counts as one.
bool is_folder(std::string const& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace zelvo::terminal
