// The runner's Windows side: CreateProcessW with the quoted command line, the
// child in a job object of its own (the process group that a time limit
// ends), standard handles the only ones it inherits, CREATE_NO_WINDOW when
// hidden. Output is read while the child runs, so neither pipe fills up.
#include "base/process.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <thread>

#include "base/os_error.h"
#include "base/text.h"
#include "base/windows_command_line.h"
#include "base/windows/unique_handle.h"
#include "base/windows/utf16.h"

namespace zelvo::process {
namespace fs = std::filesystem;
namespace {

using win::wide;
using win::narrow;
using win::UniqueHandle;
using win::windows_error_text;

// Two codes become "not-found", which lets a caller tell a missing program or directory from other
// failures; the rest become "spawn".
Error os_failure(DWORD code) {
    bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    return Error{missing ? "not-found" : "spawn", windows_error_text(code)};
}

// Maps unit by unit, so the length never changes; variable() relies on that when it cuts the value
// out of the original entry.
std::wstring upper(std::wstring s) {
    for (auto& c : s)
        c = static_cast<wchar_t>(std::towupper(c));
    return s;
}

// The search starts at index 1 because Windows keeps entries such as "=C:=C:\dir", whose name
// begins with "=". That one yields "=C:". An entry without a later "=" is returned whole.
std::wstring env_name(std::wstring const& entry) { return entry.substr(0, entry.find(L'=', 1)); }

// An environment given in the command replaces ours completely; otherwise ours is copied. The
// additions are applied last and win over both.
std::vector<std::wstring> child_environment(Command const& c) {
    std::vector<std::wstring> env;
    if (c.environment) {
        for (auto const& e : *c.environment)
            env.push_back(wide(e));
    } else if (wchar_t* block = GetEnvironmentStringsW()) {
        // The block is a run of NUL-terminated strings closed by an empty one, which is where the
        // loop stops.
        for (wchar_t* e = block; *e; e += std::wcslen(e) + 1)
            env.emplace_back(e);
        FreeEnvironmentStringsW(block);
    }
    for (auto const& [name, value] : c.environment_additions) {
        std::wstring const n = upper(wide(name));
        // Names are compared without regard to case, so adding "PATH" removes an inherited "Path"
        // and the child does not get both. A later addition likewise replaces an earlier one of
        // the same name.
        std::erase_if(env, [&](std::wstring const& entry) { return upper(env_name(entry)) == n; });
        env.push_back(wide(name) + L"=" + wide(value));
    }
    return env;
}

// The system wants the block sorted by name without regard to case.
std::wstring environment_block(std::vector<std::wstring> env) {
    std::ranges::stable_sort(env, {}, [](std::wstring const& e) { return upper(env_name(e)); });
    std::wstring block;
    for (auto const& e : env) {
        block += e;
        block += L'\0';
    }
    // This second NUL marks the end of the block: A=1 and B=2 become "A=1\0B=2\0\0".
    block += L'\0';
    return block;
}

// `name` must already be in upper case, since only the entry's side is converted. The extra 1
// skips the "=".
std::optional<std::wstring> variable(std::vector<std::wstring> const& env, std::wstring const& name) {
    for (auto const& e : env)
        if (upper(env_name(e)) == name)
            return e.substr(name.size() + 1);
    return std::nullopt;
}

bool is_file(fs::path const& p) {
    DWORD a = GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// A name without an extension is tried with each of PATHEXT's, as cmd does.
std::optional<fs::path> with_extension(fs::path const& p, std::wstring const& extensions) {
    // A name with an extension is first tried as it stands. If no such file exists, the extensions
    // are added after it, not swapped in, so "tool.v2" is tried as "tool.v2.EXE". A file whose
    // name has no extension is not accepted as it is.
    if (p.has_extension() && is_file(p))
        return p;
    // `<=` together with start = end + 1 handles the last piece and then stops. For ".COM;.EXE"
    // (length 9) the pieces start at 0 and 5, and the next start, 10, ends the loop. Empty pieces
    // are skipped.
    for (std::size_t start = 0; start <= extensions.size();) {
        auto end = extensions.find(L';', start);
        if (end == std::wstring::npos)
            end = extensions.size();
        if (end > start) {
            fs::path candidate = p;
            candidate += extensions.substr(start, end - start);
            if (is_file(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

UniqueHandle inheritable_null(bool write) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return UniqueHandle(CreateFileW(L"NUL", write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                              OPEN_EXISTING, 0, nullptr));
}

// The child's end of one standard stream, and for a captured one our read end.
Result<void> open_stream(Stream mode, DWORD which, UniqueHandle& child_end, UniqueHandle& read_end) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    switch (mode) {
    case Stream::Discard:
        child_end = inheritable_null(true);
        break;
    case Stream::Inherit: {
        // Our handle may not be inheritable, so the child gets an inheritable duplicate, and
        // `child_end` can close that without closing our own stream. A process without a console
        // may have no such handle; NUL then takes its place.
        HANDLE ours = GetStdHandle(which);
        HANDLE copy = nullptr;
        if (ours && ours != INVALID_HANDLE_VALUE &&
            DuplicateHandle(GetCurrentProcess(), ours, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
            child_end = UniqueHandle(copy);
        else
            child_end = inheritable_null(true);
        break;
    }
    case Stream::Capture: {
        HANDLE r = nullptr, w = nullptr;
        if (!CreatePipe(&r, &w, &sa, 0))
            return fail(os_failure(GetLastError()));
        read_end = UniqueHandle(r);
        child_end = UniqueHandle(w);
        // CreatePipe made both ends inheritable. Our read end must stay with us: a process that
        // held a copy would keep the pipe open for reading after we closed ours.
        SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
        break;
    }
    }
    if (!child_end.get())
        return fail(os_failure(GetLastError()));
    return {};
}

// Reads what the pipe holds now without blocking; false once it is closed.
bool read_available(HANDLE pipe, std::string& into) {
    for (;;) {
        DWORD available = 0;
        // Peeking first keeps ReadFile from blocking on an empty pipe. The call fails once the
        // pipe is empty and no write end is open, which is how its end is noticed.
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
            return false;
        if (available == 0)
            return true;
        char buf[65536];
        DWORD got = 0;
        // Asks for no more than is waiting and no more than the buffer holds: 100000 waiting bytes
        // are read as 65536 and then 34464.
        if (!ReadFile(pipe, buf, std::min<DWORD>(available, sizeof buf), &got, nullptr))
            return false;
        into.append(buf, got);
    }
}

}  // namespace

struct ChildProcess::Native {
    UniqueHandle process;
    UniqueHandle job;  // every process the child starts joins it
    DWORD pid = 0;
    UniqueHandle out, err;
    // True until the child is waited for, killed or detached. It does not follow the process
    // itself: a child that has exited stays live until one of these happens.
    bool live = false;

    void kill() {
        if (!live)
            return;
        // Termination ends the whole job but is not complete when the call returns, so the wait
        // makes sure the child itself is gone. Processes it started are not waited for.
        TerminateJobObject(job.get(), 1);
        WaitForSingleObject(process.get(), INFINITE);
        live = false;
    }
};

std::string timed_out_text() { return windows_error_text(WAIT_TIMEOUT); }

// A name with a slash, backslash or colon is taken as a path and PATH is not searched. For a bare
// name, no `path_variable` means our own PATH, while one that is present but empty means nothing
// is searched. PATHEXT comes from our environment in either case.
std::optional<fs::path> find_program(std::string_view name, std::optional<std::string_view> path_variable) {
    if (name.empty())
        return std::nullopt;
    std::wstring extensions = L".COM;.EXE;.BAT;.CMD";
    if (wchar_t const* e = _wgetenv(L"PATHEXT"))
        extensions = e;
    fs::path const given(wide(name));
    if (name.find_first_of("/\\:") != std::string_view::npos)
        return with_extension(given, extensions);
    std::wstring path;
    if (path_variable)
        path = wide(*path_variable);
    else if (wchar_t const* p = _wgetenv(L"PATH"))
        path = p;
    for (std::size_t start = 0; start <= path.size();) {
        auto end = path.find(L';', start);
        if (end == std::wstring::npos)
            end = path.size();
        // An empty PATH entry is skipped and does not stand for the current directory.
        if (end > start)
            if (auto found = with_extension(fs::path(path.substr(start, end - start)) / given, extensions))
                return found;
        start = end + 1;
    }
    return std::nullopt;
}

// Everything that can fail is prepared before the process exists, so an early return only has
// handles to drop. The process then starts suspended, joins the job and is resumed, in that order.
Result<ChildProcess> ChildProcess::spawn(Command const& command) {
    ZELVO_CHECK(check_command(command));
    // No Windows caller feeds a child's input; refused rather than dropped.
    if (command.input)
        return fail("spawn", windows_error_text(ERROR_NOT_SUPPORTED));
    // Built before the program is looked up, so a PATH set for the child decides which program is
    // found. If the child has none, find_program falls back to ours.
    auto env = child_environment(command);
    auto child_path = variable(env, L"PATH");
    auto program = find_program(command.program, child_path ? std::optional<std::string>(narrow(*child_path))
                                                            : std::optional<std::string>());
    if (!program)
        return fail(os_failure(ERROR_FILE_NOT_FOUND));

    UniqueHandle in = inheritable_null(false), out_child, err_child, out_read, err_read;
    if (!in.get())
        return fail(os_failure(GetLastError()));
    ZELVO_CHECK(open_stream(command.out, STD_OUTPUT_HANDLE, out_child, out_read));
    ZELVO_CHECK(open_stream(command.err, STD_ERROR_HANDLE, err_child, err_read));

    // Only the three standard handles cross over, whatever else we hold
    // inheritable at this moment.
    HANDLE inherit[] = {in.get(), out_child.get(), err_child.get()};
    SIZE_T size = 0;
    // This first call is expected to fail; it only reports the size needed. The list lives inside
    // `storage`, which is declared before `cleanup` and so outlives the deletion of the list.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size))
        return fail(os_failure(GetLastError()));
    struct Cleanup {
        LPPROC_THREAD_ATTRIBUTE_LIST a;
        ~Cleanup() { DeleteProcThreadAttributeList(a); }
    } cleanup{attributes};
    // The list keeps a pointer to `inherit` rather than a copy, so the array must live until the
    // process has been created.
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit, sizeof inherit, nullptr,
                                   nullptr))
        return fail(os_failure(GetLastError()));

    STARTUPINFOEXW info{};
    // The size of the extended structure, which EXTENDED_STARTUPINFO_PRESENT requires even though
    // a pointer to the inner one is passed.
    info.StartupInfo.cb = sizeof info;
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = in.get();
    info.StartupInfo.hStdOutput = out_child.get();
    info.StartupInfo.hStdError = err_child.get();
    info.lpAttributeList = attributes;

    // Not const, because CreateProcessW may write to the command line buffer it is given.
    std::wstring line = wide(windows_command_line(narrow(program->native()), command.args));
    std::wstring block = environment_block(std::move(env));
    std::wstring const dir = command.working_dir ? command.working_dir->wstring() : std::wstring();
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED;
    if (command.hidden)
        flags |= CREATE_NO_WINDOW;

    UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job.get())
        return fail(os_failure(GetLastError()));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Closing the last job handle ends the processes in it. This also covers our own exit, when
    // the system closes the handle for us.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);

    PROCESS_INFORMATION started{};
    // Inheritance must be on (TRUE) for the handle list to work; the list then narrows it. An
    // empty `dir` is passed as null, which gives the child our current directory.
    if (!CreateProcessW(program->c_str(), line.data(), nullptr, nullptr, TRUE, flags, block.data(),
                        dir.empty() ? nullptr : dir.c_str(), &info.StartupInfo, &started))
        return fail(os_failure(GetLastError()));
    UniqueHandle thread(started.hThread);
    auto native = std::make_unique<Native>();
    native->process = UniqueHandle(started.hProcess);
    native->pid = started.dwProcessId;
    // Suspended until it is in the job, so nothing it starts escapes the job.
    if (!AssignProcessToJobObject(job.get(), started.hProcess)) {
        // Saved first because TerminateProcess can overwrite the last error. The child is outside
        // the job here and still suspended, so without that call it would stay behind.
        DWORD code = GetLastError();
        TerminateProcess(started.hProcess, 1);
        return fail(os_failure(code));
    }
    ResumeThread(thread.get());
    native->job = std::move(job);
    native->out = std::move(out_read);
    native->err = std::move(err_read);
    native->live = true;
    // On return our copies of the child's pipe ends are closed. While we held them, the pipes
    // would never report their end.
    return ChildProcess(std::move(native));
}

ChildProcess::ChildProcess(std::unique_ptr<Native> native) : native_(std::move(native)) {}
// Leaves `other` without a Native, so its destructor has no child to kill.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept : native_(std::move(other.native_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held until now is ended before the new one is taken over.
        kill();
        native_ = std::move(other.native_);
    }
    return *this;
}

ChildProcess::~ChildProcess() { kill(); }

int ChildProcess::pid() const { return native_ && native_->live ? static_cast<int>(native_->pid) : -1; }
bool ChildProcess::running() const { return native_ && native_->live; }

// Only looks: the child stays live and still has to be waited for, and a limit of zero just polls.
// The pipes are not read meanwhile, so a child blocked on a full captured pipe does not end here.
bool ChildProcess::ended_within(std::chrono::milliseconds limit) const {
    if (!native_ || !native_->live)
        return false;
    return WaitForSingleObject(native_->process.get(), static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
}

void ChildProcess::kill() {
    if (native_)
        native_->kill();
    native_.reset();
}

void ChildProcess::detach() {
    if (!native_)
        return;
    // Closing the job must not end what runs on.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Zeroed limits clear the kill-on-close flag. This must come before the reset below, which
    // closes the job. The read ends of captured streams close there too, so the child's later
    // writes to them fail.
    SetInformationJobObject(native_->job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    native_->live = false;
    native_.reset();
}

// Uses up the child: whichever way it ends, the handles are dropped and a second call fails with
// "no child to wait for".
Result<Outcome> ChildProcess::wait(std::optional<std::chrono::milliseconds> limit) {
    if (!running())
        return fail("spawn", "no child to wait for");
    auto& c = *native_;
    using Clock = std::chrono::steady_clock;
    auto const deadline = limit ? Clock::now() + *limit : Clock::time_point::max();
    Outcome outcome;
    std::string out_bytes, err_bytes;
    auto read_both = [&] {
        if (c.out.get() && !read_available(c.out.get(), out_bytes))
            c.out.reset();
        if (c.err.get() && !read_available(c.err.get(), err_bytes))
            c.err.reset();
    };
    for (;;) {
        read_both();
        // At most 10 ms pass between two reads, so a child that fills a pipe is soon able to write
        // again. With 3 ms left before the deadline the step shrinks to 3.
        DWORD step = 10;
        if (limit) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // The cast drops fractions, so less than a whole millisecond counts as none left. A
            // limit of zero times out on the first pass.
            if (left <= 0) {
                outcome.timed_out = true;
                TerminateJobObject(c.job.get(), 1);
                WaitForSingleObject(c.process.get(), INFINITE);
                break;
            }
            step = static_cast<DWORD>(std::min<long long>(left, step));
        }
        if (WaitForSingleObject(c.process.get(), step) == WAIT_OBJECT_0)
            break;
    }
    // What the child left in the pipes; a process it started may still hold
    // them open, so nothing here waits for an end of file.
    read_both();
    DWORD code = 0;
    // After a timeout the code would be the 1 given to TerminateJobObject, not the child's own, so
    // it is not reported.
    if (!outcome.timed_out && GetExitCodeProcess(c.process.get(), &code))
        outcome.exit_code = static_cast<int>(code);
    c.live = false;
    // Decoded only once all bytes are in, so a character split between two reads is not taken for
    // broken UTF-8.
    outcome.out = text::decode_utf8_lossy(out_bytes);
    outcome.err = text::decode_utf8_lossy(err_bytes);
    // Closes the job as well, which ends processes the child started and left running, even when
    // the child itself exited normally.
    native_.reset();
    return outcome;
}

}  // namespace zelvo::process
