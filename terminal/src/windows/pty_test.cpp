#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8_path.h"
#include "terminal/src/pty.h"
#include "tests/kit/kit.h"
#include "tests/kit/windows/kit.h"

namespace zelvo::terminal {
namespace {

using namespace std::chrono_literals;

// Values of the tests' own in the user's environment key, removed after.
class RegistryVariable {
public:
    RegistryVariable(wchar_t const* name, wchar_t const* value, DWORD type) : name_(name) {
        auto bytes = static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t));
        ok = RegSetKeyValueW(HKEY_CURRENT_USER, L"Environment", name, type, value, bytes) == ERROR_SUCCESS;
    }
    ~RegistryVariable() { RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Environment", name_); }
    bool ok = false;

private:
    wchar_t const* name_;
};

// What the child wrote to a file: wine 8 gives a child in a pseudo console
// no standard handles, so what it prints is lost there.
std::string variable_seen_by_shell(wchar_t const* name, std::vector<std::pair<std::string, std::string>> variables = {}) {
    test::TempDir dir;
    auto pty = PseudoTerminal::open({24, 80});
    EXPECT_TRUE(pty) << pty.error().message;
    if (!pty)
        return {};
    auto const record = dir.path() / L"record.txt";
    auto child = pty->start({.program = path_utf8(test::win_child()),
                             .args = {"record", path_utf8(record), path_utf8(std::filesystem::path(name))},
                             .variables = std::move(variables)});
    EXPECT_TRUE(child) << child.error().message;
    if (!child)
        return {};
    EXPECT_TRUE((*child)->reap({}, 20s));
    std::string text = test::read_file(record);
    // The second line holds the value.
    auto first = text.find('\n');
    auto second = text.find('\n', first + 1);
    return first == std::string::npos || second == std::string::npos ? text : text.substr(first + 1, second - first - 1);
}

TEST(WindowsPty, ShellSeesTheRegistryEnvironmentAndItsOwnVariables) {
    RegistryVariable plain(L"ZELVO_PTY_PLAIN", L"from-registry", REG_SZ);
    test::WideEnvVar base(L"ZELVO_PTY_BASE", L"ours");
    RegistryVariable expandable(L"ZELVO_PTY_EXPAND", L"%ZELVO_PTY_BASE%-x", REG_EXPAND_SZ);
    // The user's PATH is appended, not laid over.
    RegistryVariable path(L"PATH", L"C:\\zelvo-user-bin", REG_SZ);
    ASSERT_TRUE(plain.ok && expandable.ok && path.ok);
    EXPECT_EQ(variable_seen_by_shell(L"ZELVO_PTY_PLAIN"), "from-registry");
    EXPECT_EQ(variable_seen_by_shell(L"ZELVO_PTY_EXPAND"), "ours-x");
    std::string const shell_path = variable_seen_by_shell(L"PATH");
    EXPECT_TRUE(shell_path.ends_with(";C:\\zelvo-user-bin")) << shell_path;
    EXPECT_GT(shell_path.size(), std::string(";C:\\zelvo-user-bin").size());
    EXPECT_EQ(variable_seen_by_shell(L"ZELVO_PTY_PLAIN", {{"ZELVO_PTY_PLAIN", "\u0641\u0627"}}), "\u0641\u0627");
}

TEST(WindowsPty, OneShellPerTerminalAndKillEndsItAtOnce) {
    auto pty = PseudoTerminal::open({24, 80});
    ASSERT_TRUE(pty) << pty.error().message;
    auto child = pty->start({.program = path_utf8(test::win_child()), .args = {"sleep", "60000"}});
    ASSERT_TRUE(child) << child.error().message;
    auto second = pty->start({.program = path_utf8(test::win_child()), .args = {"sleep", "1"}});
    EXPECT_FALSE(second);
    EXPECT_FALSE((*child)->reap({}, 300ms));
    auto const asked = std::chrono::steady_clock::now();
    (*child)->kill();
    EXPECT_TRUE((*child)->reap({}, 10s));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
    EXPECT_TRUE((*child)->reaped());
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>((*child)->pid()));
    if (process) {
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeProcess(process, &code));
        EXPECT_EQ(code, 1u);  // TerminateProcess's code
        CloseHandle(process);
    }
}

// The pseudo console keeps its output open until it is closed: without the
// layer closing it at the shell's end, this read would never end.
TEST(WindowsPty, AShellThatEndsByItselfEndsTheOutputAfterAllOfIt) {
    auto pty = PseudoTerminal::open({24, 80});
    ASSERT_TRUE(pty) << pty.error().message;
    // Through the console device: wine hands cmd no standard handles.
    auto child = pty->start({.program = "cmd.exe", .args = {"/c", "echo done>CON"}});
    ASSERT_TRUE(child) << child.error().message;
    auto output = pty->output();
    ASSERT_TRUE(output) << output.error().message;

    std::stop_source give_up;
    std::jthread watchdog([&give_up](std::stop_token finished) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        if (!never.wait_for(lock, finished, 20s, [] { return false; }))
            give_up.request_stop();
    });
    std::string text;
    std::vector<char> buffer(4096);
    for (;;) {
        auto n = output->read(buffer, give_up.get_token());
        ASSERT_TRUE(n) << n.error().message;
        if (*n == 0)
            break;
        text.append(buffer.data(), *n);
    }
    EXPECT_FALSE(give_up.stop_requested()) << "the output did not end: " << text;
    EXPECT_NE(text.find("done"), std::string::npos) << text;
    EXPECT_TRUE((*child)->reap({}, 10s));
    EXPECT_EQ(test::children_left(10s), std::vector<std::wstring>{});  // the shell and the console's host
    // Once closed there is nothing to resize; the size is kept all the same.
    EXPECT_TRUE(pty->resize({40, 120}));
    EXPECT_EQ(pty->size()->cols, 120);
}

TEST(WindowsPty, AMissingProgramIsTheSystemError) {
    auto pty = PseudoTerminal::open({24, 80});
    ASSERT_TRUE(pty) << pty.error().message;
    auto child = pty->start({.program = "C:\\no\\such\\shell.exe"});
    ASSERT_FALSE(child);
    EXPECT_NE(child.error().message.find("os error"), std::string::npos) << child.error().message;
}

}  // namespace
}  // namespace zelvo::terminal
