/*
 * Starts the game as a detached process and returns an object that owns its handle, for waiting
 * and for its id. current_environment unpacks this process's environment into a list that a caller
 * can change and pass back in GameStart; environment_block packs such a list into the form
 * CreateProcessW takes.
 */
#include "game-client/src/game_process.h"

#include <algorithm>
#include <cwctype>

#include <windows.h>

#include "base/os_error.h"
#include "base/windows_command_line.h"
#include "base/windows/utf16.h"

namespace zelvo::game::platform {
namespace {

using win::wide;
using win::narrow;

// The system wants the block sorted by name without regard to case; names of
// the per-drive folders ("=C:") begin with '='.
std::wstring environment_block(std::vector<std::string> const& entries) {
    std::vector<std::wstring> sorted;
    for (auto const& e : entries)
        sorted.push_back(wide(e));
    auto name = [](std::wstring const& e) {
        // The search starts at 1 to step over a leading '=': "=C:=C:\games" gives the name "=C:",
        // where a search from 0 would give an empty one.
        std::wstring n = e.substr(0, e.find(L'=', 1));
        for (auto& c : n)
            c = static_cast<wchar_t>(std::towupper(c));
        return n;
    };
    // A stable sort keeps entries whose names differ only in case in the order they were given.
    std::ranges::stable_sort(sorted, {}, name);
    std::wstring block;
    for (auto const& e : sorted) {
        block += e;
        block += L'\0';
    }
    // Each entry ends in a null; this extra one ends the block.
    block += L'\0';
    return block;
}

class WindowsGame final : public GameProcess {
public:
    WindowsGame(HANDLE process, std::uint32_t pid) : process_(process), pid_(pid) {}
    // The object owns the handle, and the open handle keeps the process id from being reused.
    ~WindowsGame() override { CloseHandle(process_); }

    std::uint32_t pid() const override { return pid_; }
    void wait() override { WaitForSingleObject(process_, INFINITE); }

private:
    HANDLE process_;
    std::uint32_t pid_;
};

}  // namespace

Result<std::unique_ptr<GameProcess>> start_game_process(GameStart const& start) {
    std::wstring const program = start.program.wstring();
    // Not const, because CreateProcessW may write into the command line it is given.
    std::wstring line = wide(process::windows_command_line(narrow(program), start.args));
    std::wstring env = environment_block(start.environment);
    std::wstring const dir = start.working_dir.wstring();

    // Null standard streams: no handles are inherited and none are set.
    STARTUPINFOW info{};
    info.cb = sizeof info;
    PROCESS_INFORMATION started{};
    // Without CREATE_UNICODE_ENVIRONMENT the wide block would be read as ANSI text.
    DWORD const flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT;
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, flags, env.data(), dir.c_str(), &info,
                        &started))
        return fail("spawn", win::windows_error_text(GetLastError()));
    // Closing the thread handle does not stop the thread; the process handle passes to
    // WindowsGame.
    CloseHandle(started.hThread);
    return std::make_unique<WindowsGame>(started.hProcess, static_cast<std::uint32_t>(started.dwProcessId));
}

std::vector<std::string> current_environment() {
    std::vector<std::string> entries;
    wchar_t* block = GetEnvironmentStringsW();
    if (block == nullptr)
        return entries;
    // Entries lie end to end and an empty one ends them: in "A=1\0B=2\0\0" each step is 3 + 1
    // characters, and the third entry is empty.
    for (wchar_t const* p = block; *p != L'\0';) {
        std::wstring_view entry(p);
        entries.push_back(narrow(entry));
        p += entry.size() + 1;
    }
    FreeEnvironmentStringsW(block);
    return entries;
}

}  // namespace zelvo::game::platform
