// The layer over the Windows pseudo console. The shell's environment is our
// own with the registry's current system and user variables laid over it
// (environment.h), so a PATH changed since we started reaches it. The input
// pipe does not wait, so a shell that stops reading cannot hold a writer;
// the output is polled, so a reader can stop. The pseudo console keeps its
// output open until it is closed, so it is closed as soon as the shell ends,
// as a Linux terminal ends once its shell let go of it.
#include "terminal/src/pty.h"

// The pseudo console came with Windows 10 1809.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#ifndef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000006
#endif
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "base/os_error.h"
#include "base/windows/hresult.h"
#include "base/windows/unique_handle.h"
#include "base/windows/utf16.h"
#include "base/windows_command_line.h"
#include "terminal/src/environment.h"

namespace zelvo::terminal {
namespace {

using win::wide;
using win::narrow;
using win::windows_error_text;

std::unexpected<Error> os_failure(std::string code, DWORD error = GetLastError()) {
    return fail(std::move(code), windows_error_text(error));
}

// The system's "would block" (WSAEWOULDBLOCK).
constexpr DWORD kWouldBlock = 10035;

// How long the output may stay empty after the console was closed before it
// counts as ended: its last frame can follow the close, and the pipe breaks
// once that is written, but a console that never lets go must not keep the
// reader for ever.
constexpr std::chrono::seconds kLastFrameWait{2};

COORD console_size(TerminalSize size) {
    return {static_cast<SHORT>(std::min<int>(size.cols, 32767)), static_cast<SHORT>(std::min<int>(size.rows, 32767))};
}

// An event set once `stop` is requested, for the life of the object.
struct StopEvent {
    win::UniqueHandle event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::stop_callback<std::function<void()>> callback;
    explicit StopEvent(std::stop_token const& stop)
        : callback(stop, std::function<void()>([this] { SetEvent(event.get()); })) {}
};

std::optional<std::string> read_variable(wchar_t const* name) {
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0)
        return std::nullopt;
    std::wstring value(n, L'\0');
    n = GetEnvironmentVariableW(name, value.data(), n);
    value.resize(n);
    return narrow(value);
}

bool path_exists(std::string const& path) { return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<RegistryValue> registry_values(HKEY root, wchar_t const* key) {
    std::vector<RegistryValue> out;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return out;
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD name_length = 16384, type = 0, size = 0;
        LONG r = RegEnumValueW(opened, index, name, &name_length, nullptr, &type, nullptr, &size);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r != ERROR_SUCCESS)
            continue;
        std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
        name_length = 16384;
        DWORD data_size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        r = RegEnumValueW(opened, index, name, &name_length, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                          &data_size);
        if (r != ERROR_SUCCESS)
            continue;
        data.resize(data_size / sizeof(wchar_t));
        while (!data.empty() && data.back() == L'\0')
            data.pop_back();
        ValueKind kind = type == REG_SZ ? ValueKind::Text : type == REG_EXPAND_SZ ? ValueKind::Expandable : ValueKind::Other;
        out.push_back({narrow(std::wstring_view(name, name_length)), kind, narrow(data)});
    }
    RegCloseKey(opened);
    return out;
}

// Our own environment with the registry's variables laid over it.
Environment default_environment() {
    Environment env;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (wchar_t* e = block; *e; e += std::wcslen(e) + 1) {
            std::wstring_view entry(e);
            // "=C:=C:\dir" entries begin with their '='.
            auto eq = entry.find(L'=', 1);
            if (eq == std::wstring_view::npos)
                continue;
            env.emplace_back(narrow(entry.substr(0, eq)), narrow(entry.substr(eq + 1)));
        }
        FreeEnvironmentStringsW(block);
    }
    return merge_registry_environment(
        std::move(env),
        registry_values(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager\\Environment"),
        registry_values(HKEY_CURRENT_USER, L"Environment"));
}

std::wstring upper(std::wstring s) {
    for (auto& c : s)
        c = static_cast<wchar_t>(std::towupper(c));
    return s;
}

// The system wants the block sorted by name without regard to case.
std::wstring environment_block(Environment const& env) {
    std::vector<std::pair<std::wstring, std::wstring>> entries;
    for (auto const& [name, value] : env)
        entries.emplace_back(wide(name), wide(value));
    std::ranges::stable_sort(entries, {}, [](auto const& e) { return upper(e.first); });
    std::wstring block;
    for (auto const& [name, value] : entries) {
        block += name + L"=" + value;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

// The pseudo console, closed once by whichever comes first: the end of its
// shell or the release of the controlling side.
class PseudoConsole {
public:
    PseudoConsole() = default;
    PseudoConsole(PseudoConsole const&) = delete;
    PseudoConsole& operator=(PseudoConsole const&) = delete;
    ~PseudoConsole() { close(); }

    HRESULT create(COORD size, HANDLE input, HANDLE output) {
        std::scoped_lock lock(mutex_);
        return CreatePseudoConsole(size, input, output, 0, &console_);
    }
    HPCON handle() {
        std::scoped_lock lock(mutex_);
        return console_;
    }
    // Under the lock, so a close cannot free the console in the middle; once
    // closed (its shell ended) there is nothing to resize.
    HRESULT resize(COORD size) {
        std::scoped_lock lock(mutex_);
        return console_ ? ResizePseudoConsole(console_, size) : S_OK;
    }
    void close() {
        HPCON console = nullptr;
        {
            std::scoped_lock lock(mutex_);
            console = std::exchange(console_, nullptr);
        }
        if (!console)
            return;
        // Outside the lock: older systems wait here until the reader has
        // drained the output.
        ClosePseudoConsole(console);
        SetEvent(closed_->get());
    }
    // Set once the console was closed; shared with the outputs.
    std::shared_ptr<win::UniqueHandle> const& closed() const { return closed_; }

private:
    std::mutex mutex_;
    HPCON console_ = nullptr;
    std::shared_ptr<win::UniqueHandle> closed_ =
        std::make_shared<win::UniqueHandle>(CreateEventW(nullptr, TRUE, FALSE, nullptr));
};

// On a thread of the system's pool, which may wait in the close.
void CALLBACK shell_ended(void* console, BOOLEAN /*timed_out*/) { static_cast<PseudoConsole*>(console)->close(); }

}  // namespace

// ---- the child ----

struct PtyChild::Native {
    mutable std::mutex mutex;
    win::UniqueHandle process;
    int pid = 0;
    bool reaped = false;
};

PtyChild::PtyChild(std::unique_ptr<Native> native) : native_(std::move(native)) {}
PtyChild::~PtyChild() {
    if (native_)
        kill();
}

int PtyChild::pid() const { return native_->pid; }

bool PtyChild::reaped() const {
    std::scoped_lock lock(native_->mutex);
    return native_->reaped;
}

void PtyChild::kill() {
    std::scoped_lock lock(native_->mutex);
    if (!native_->reaped)
        TerminateProcess(native_->process.get(), 1);
}

bool PtyChild::reap(std::stop_token stop, std::optional<std::chrono::milliseconds> limit) {
    StopEvent watch(stop);
    HANDLE waits[2] = {native_->process.get(), watch.event.get()};
    DWORD timeout = limit ? static_cast<DWORD>(limit->count()) : INFINITE;
    if (WaitForMultipleObjects(2, waits, FALSE, timeout) != WAIT_OBJECT_0)
        return false;
    std::scoped_lock lock(native_->mutex);
    native_->reaped = true;
    return true;
}

// ---- input and output ----

struct PtyInput::Native {
    win::UniqueHandle pipe;
};

PtyInput::PtyInput(std::unique_ptr<Native> native) : native_(std::move(native)) {}
PtyInput::PtyInput(PtyInput&&) noexcept = default;
PtyInput& PtyInput::operator=(PtyInput&&) noexcept = default;
PtyInput::~PtyInput() = default;

Result<void> PtyInput::write_all(std::string_view bytes, std::chrono::milliseconds limit, std::stop_token stop) {
    auto const deadline = std::chrono::steady_clock::now() + limit;
    std::optional<StopEvent> watch;
    while (!bytes.empty()) {
        if (stop.stop_requested())
            return fail("stopped", "the write was stopped");
        DWORD wrote = 0;
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        if (!WriteFile(native_->pipe.get(), bytes.data(), chunk, &wrote, nullptr))
            return os_failure("write");
        bytes.remove_prefix(wrote);
        if (wrote > 0)
            continue;
        if (std::chrono::steady_clock::now() >= deadline)
            return os_failure("write", kWouldBlock);
        if (!watch)
            watch.emplace(stop);
        WaitForSingleObject(watch->event.get(), 10);
    }
    return {};
}

struct PtyOutput::Native {
    win::UniqueHandle pipe;
    std::shared_ptr<win::UniqueHandle> closed;  // set once the pseudo console was closed
};

PtyOutput::PtyOutput(std::unique_ptr<Native> native) : native_(std::move(native)) {}
PtyOutput::PtyOutput(PtyOutput&&) noexcept = default;
PtyOutput& PtyOutput::operator=(PtyOutput&&) noexcept = default;
PtyOutput::~PtyOutput() = default;

Result<std::size_t> PtyOutput::read(std::span<char> into, std::stop_token stop) {
    StopEvent watch(stop);
    std::optional<std::chrono::steady_clock::time_point> closed_at;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(native_->pipe.get(), nullptr, 0, nullptr, &available, nullptr)) {
            DWORD e = GetLastError();
            if (e == ERROR_BROKEN_PIPE)
                return 0;
            return os_failure("read", e);
        }
        if (available > 0) {
            DWORD got = 0;
            DWORD want = static_cast<DWORD>(std::min<std::size_t>(into.size(), available));
            if (!ReadFile(native_->pipe.get(), into.data(), want, &got, nullptr)) {
                DWORD e = GetLastError();
                return e == ERROR_BROKEN_PIPE ? Result<std::size_t>(0) : os_failure("read", e);
            }
            return static_cast<std::size_t>(got);
        }
        if (closed_at && std::chrono::steady_clock::now() - *closed_at >= kLastFrameWait)
            return 0;
        // Nothing yet: wait a little, or less when told to stop or closed.
        HANDLE waits[2] = {watch.event.get(), native_->closed->get()};
        DWORD w = WaitForMultipleObjects(closed_at ? 1 : 2, waits, FALSE, 10);
        if (w == WAIT_OBJECT_0)
            return 0;
        if (w == WAIT_OBJECT_0 + 1)
            closed_at = std::chrono::steady_clock::now();
    }
}

// ---- the controlling side ----

struct PseudoTerminal::Native {
    PseudoConsole console;
    win::UniqueHandle input_write;   // ours: what the shell reads
    win::UniqueHandle output_read;   // ours: what the shell prints
    win::UniqueHandle input_read;    // the console's, let go after the start
    win::UniqueHandle output_write;  // the console's, let go after the start
    TerminalSize size;
    bool started = false;
    win::UniqueHandle shell;  // our own handle on the shell's process, for the wait
    HANDLE shell_wait = nullptr;

    ~Native() {
        // Waits for a close that the shell's end has begun, so the console
        // is closed once and before its pipes go.
        if (shell_wait)
            UnregisterWaitEx(shell_wait, INVALID_HANDLE_VALUE);
        console.close();
    }
};

PseudoTerminal::PseudoTerminal(std::unique_ptr<Native> native) : native_(std::move(native)) {}
PseudoTerminal::PseudoTerminal(PseudoTerminal&&) noexcept = default;
PseudoTerminal& PseudoTerminal::operator=(PseudoTerminal&&) noexcept = default;
PseudoTerminal::~PseudoTerminal() = default;

Result<PseudoTerminal> PseudoTerminal::open(TerminalSize size) {
    auto n = std::make_unique<Native>();
    n->size = size;
    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
    if (!CreatePipe(&in_read, &in_write, nullptr, 0))
        return os_failure("open");
    n->input_read = win::UniqueHandle(in_read);
    n->input_write = win::UniqueHandle(in_write);
    if (!CreatePipe(&out_read, &out_write, nullptr, 0))
        return os_failure("open");
    n->output_read = win::UniqueHandle(out_read);
    n->output_write = win::UniqueHandle(out_write);
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    if (!SetNamedPipeHandleState(n->input_write.get(), &mode, nullptr, nullptr))
        return os_failure("open");
    HRESULT hr = n->console.create(console_size(size), n->input_read.get(), n->output_write.get());
    if (FAILED(hr))
        return fail("open", win::hresult_text(hr));
    return PseudoTerminal(std::move(n));
}

Result<std::shared_ptr<PtyChild>> PseudoTerminal::start(PtyCommand const& command) {
    if (native_->started)
        return fail("spawn", "the terminal's shell has already started");
    Environment env = default_environment();
    for (auto const& [name, value] : command.variables)
        set_variable(env, name, value);
    std::wstring block = environment_block(env);
    std::wstring line = wide(process::windows_command_line(command.program, command.args));
    std::wstring folder = command.working_dir ? wide(*command.working_dir) : std::wstring();

    SIZE_T list_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<unsigned char> list_memory(list_size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &list_size))
        return os_failure("spawn");
    struct ListCleanup {
        LPPROC_THREAD_ATTRIBUTE_LIST l;
        ~ListCleanup() { DeleteProcThreadAttributeList(l); }
    } cleanup{list};
    HPCON console = native_->console.handle();
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console, sizeof(HPCON), nullptr,
                                   nullptr))
        return os_failure("spawn");

    STARTUPINFOEXW info{};
    info.StartupInfo.cb = sizeof info;
    // With our own standard streams redirected the child would write to them
    // instead of the console: hand it none, so the console's are used.
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.lpAttributeList = list;
    PROCESS_INFORMATION pi{};
    // No handle inherited: the console is handed over by the attribute alone.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, block.data(),
                        folder.empty() ? nullptr : folder.c_str(), &info.StartupInfo, &pi)) {
        DWORD e = GetLastError();
        bool missing = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
        return os_failure(missing ? "not-found" : "spawn", e);
    }
    CloseHandle(pi.hThread);
    native_->started = true;
    native_->input_read.reset();
    native_->output_write.reset();
    auto child = std::make_unique<PtyChild::Native>();
    child->process = win::UniqueHandle(pi.hProcess);
    child->pid = static_cast<int>(pi.dwProcessId);
    auto shell = std::make_shared<PtyChild>(std::move(child));
    // Wine starts a program of its host with no process handle: nothing to
    // wait on, so its console closes only with the controlling side.
    if (!pi.hProcess)
        return shell;

    // A handle of our own: the child's may be closed while the wait is on.
    HANDLE watched = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), pi.hProcess, GetCurrentProcess(), &watched, SYNCHRONIZE, FALSE, 0))
        return os_failure("spawn");  // the shell ends with its owner
    native_->shell = win::UniqueHandle(watched);
    if (!RegisterWaitForSingleObject(&native_->shell_wait, watched, shell_ended, &native_->console, INFINITE,
                                     WT_EXECUTEONLYONCE | WT_EXECUTELONGFUNCTION)) {
        native_->shell_wait = nullptr;
        return os_failure("spawn");
    }
    return shell;
}

Result<PtyInput> PseudoTerminal::input() {
    if (!native_->input_write.get())
        return fail("stream", "the terminal's input was taken");
    auto n = std::make_unique<PtyInput::Native>();
    n->pipe = std::move(native_->input_write);
    return PtyInput(std::move(n));
}

Result<PtyOutput> PseudoTerminal::output() {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), native_->output_read.get(), GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return os_failure("stream");
    auto n = std::make_unique<PtyOutput::Native>();
    n->pipe = win::UniqueHandle(copy);
    n->closed = native_->console.closed();
    return PtyOutput(std::move(n));
}

Result<void> PseudoTerminal::resize(TerminalSize size) {
    HRESULT hr = native_->console.resize(console_size(size));
    if (FAILED(hr))
        return fail("resize", win::hresult_text(hr));
    native_->size = size;
    return {};
}

Result<TerminalSize> PseudoTerminal::size() const { return native_->size; }

// ---- what a session can start ----

std::vector<ShellInfo> available_shells() { return windows_shells(read_variable(L"SystemRoot"), path_exists); }

std::string default_shell() { return "powershell.exe"; }

std::optional<std::string> home_folder() { return read_variable(L"USERPROFILE"); }

bool is_folder(std::string const& path) {
    if (path.empty())
        return false;
    DWORD a = GetFileAttributesW(wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace zelvo::terminal
