// The terminal commands through the dispatcher on Windows, in the terminal
// build. Wine 8 gives a shell in a pseudo console no standard handles (cmd
// reads nothing and ends at once there), so the sessions that talk run the
// kit's console shell, which reads and prints through its console; wine's
// pseudo console resizes nothing.
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/utf8_path.h"
#include "base/windows/hresult.h"
#include "base/windows/utf16.h"
#include "src/shell/family_states.h"
#include "src/shell/test_shell.h"
#include "tests/kit/kit.h"
#include "tests/kit/windows/kit.h"

namespace zelvo::shell {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::err;
using testing::ok;
using testing::ok_null;

struct WindowsTerminal : ::testing::Test {
    testing::TestShell shell{register_family_states, {"main"}, "https://panel.zelvo.test/app/terminal?standalone=1"};

    int exits(std::uint32_t id) {
        int n = 0;
        for (auto const& e : shell.host.emitted())
            n += e.event == "pty-exit" && e.target.empty() && e.payload_json == json{{"id", id}}.dump();
        return n;
    }
    // The session's output so far, and whether its exit came after all of it.
    std::string output(std::uint32_t id, bool* exit_last = nullptr) {
        std::string out;
        bool exited = false, data_after_exit = false;
        for (auto const& e : shell.host.emitted()) {
            auto payload = json::parse(e.payload_json);
            if (payload["id"] != id)
                continue;
            if (e.event == "pty-exit")
                exited = true;
            if (e.event == "pty-data") {
                data_after_exit = data_after_exit || exited;
                out += payload["data"].get<std::string>();
            }
        }
        if (exit_last)
            *exit_last = exited && !data_after_exit;
        return out;
    }
    // Whether `done` comes true within 20 s.
    static bool eventually(std::function<bool()> const& done) {
        for (auto until = std::chrono::steady_clock::now() + 20s; !done();) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    bool wait_output(std::uint32_t id, std::string const& text) {
        return eventually([&] { return output(id).find(text) != std::string::npos; });
    }
    bool wait_exit(std::uint32_t id) {
        return eventually([&] { return exits(id) > 0; });
    }
    std::string cmd() {
        auto got = shell.call("pty_shells");
        EXPECT_TRUE(got.ok) << got.text;
        for (auto const& s : json::parse(got.ok ? got.text : "{}").value("shells", json::array()))
            if (s["id"] == "cmd")
                return s["path"];
        return {};
    }
};

// The shell stays until a kill ends it, which is told once; ids are never
// reused.
TEST_F(WindowsTerminal, KillEndsARunningShellOnceAndIdsGoOn) {
    std::string const shell_path = path_utf8(test::win_console_shell());
    EXPECT_EQ(shell.call("pty_spawn", json{{"shell", shell_path}, {"cwd", "C:\\no\\such\\folder"}}.dump()),
              ok(json{{"id", 1}, {"shell", shell_path}}.dump()));
    EXPECT_TRUE(wait_output(1, "ready")) << output(1);
    EXPECT_EQ(exits(1), 0) << "the shell ended by itself";
    EXPECT_EQ(shell.call("pty_write", R"({"id":1,"data":"rem\r"})"), ok_null());
    EXPECT_TRUE(wait_output(1, "said rem")) << output(1);
    // Wine's pseudo console does not resize, and says so with the whole HRESULT.
    auto resized = shell.call("pty_resize", R"({"id":1,"cols":120,"rows":40})");
    if (!resized.ok) {
        EXPECT_EQ(resized, err(win::hresult_text(E_NOTIMPL)));
    }
    EXPECT_EQ(shell.call("pty_kill", R"({"id":1})"), ok_null());
    EXPECT_TRUE(wait_exit(1));
    EXPECT_EQ(shell.call("pty_kill", R"({"id":1})"), ok_null());
    EXPECT_EQ(shell.call("pty_write", R"({"id":1,"data":"x"})"), err("no such terminal"));
    EXPECT_EQ(shell.call("pty_resize", R"({"id":1,"cols":80,"rows":24})"), err("no such terminal"));

    // cmd, which may end by itself before the kill: told once all the same.
    std::string const path = cmd();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(shell.call("pty_spawn", json{{"shell", path}}.dump()), ok(json{{"id", 2}, {"shell", path}}.dump()));
    EXPECT_EQ(shell.call("pty_kill", R"({"id":2})"), ok_null());
    EXPECT_TRUE(wait_exit(2));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(exits(1), 1);
    EXPECT_EQ(exits(2), 1);
}

// The pseudo console keeps its output open until it is closed; the end of
// the shell closes it, so the page learns of it without a kill.
TEST_F(WindowsTerminal, AShellThatExitsIsToldOnceAfterAllItsOutput) {
    std::string const shell_path = path_utf8(test::win_console_shell());
    EXPECT_EQ(shell.call("pty_spawn", json{{"shell", shell_path}}.dump()),
              ok(json{{"id", 1}, {"shell", shell_path}}.dump()));
    EXPECT_TRUE(wait_output(1, "ready")) << output(1);
    EXPECT_EQ(shell.call("pty_write", R"({"id":1,"data":"last words\rexit\r"})"), ok_null());
    ASSERT_TRUE(wait_exit(1)) << output(1);
    bool exit_last = false;
    EXPECT_NE(output(1, &exit_last).find("said last words"), std::string::npos) << output(1);
    EXPECT_TRUE(exit_last);
    EXPECT_EQ(test::children_left(10s), std::vector<std::wstring>{});  // the shell and the console's host

    // The session stays until a kill, which tells nothing more.
    EXPECT_EQ(shell.call("pty_resize", R"({"id":1,"cols":80,"rows":24})"), ok_null());
    EXPECT_EQ(shell.call("pty_kill", R"({"id":1})"), ok_null());
    EXPECT_EQ(shell.call("pty_write", R"({"id":1,"data":"x"})"), err("no such terminal"));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(exits(1), 1);
}

TEST_F(WindowsTerminal, AShellThatIsNotThereIsTheSystemsErrorAndTakesNoId) {
    test::TempDir dir;
    EXPECT_EQ(shell.call("pty_spawn", json{{"shell", path_utf8(dir.path() / L"no-shell.exe")}}.dump()),
              err(win::windows_error_text(ERROR_FILE_NOT_FOUND)));
    std::string const path = cmd();
    EXPECT_EQ(shell.call("pty_spawn", json{{"shell", path}}.dump()), ok(json{{"id", 1}, {"shell", path}}.dump()));
    EXPECT_EQ(shell.call("pty_kill", R"({"id":1})"), ok_null());
}

}  // namespace
}  // namespace zelvo::shell
