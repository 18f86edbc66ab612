// The terminal commands through the dispatcher on Windows, in the terminal
// build. Wine 8's pseudo console hands no output to its pipe, so these check
// what the commands answer and the exits they tell, not a session's output;
// nor a resize, which wine's pseudo console does not do.
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/utf8_path.h"
#include "base/windows/utf16.h"
#include "src/shell/family_states.h"
#include "src/shell/test_shell.h"
#include "tests/kit/kit.h"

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
    bool wait_exit(std::uint32_t id) {
        for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
            if (exits(id) > 0)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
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

// cmd stays with its "/k" until a kill ends it, which is told once; ids are
// never reused.
TEST_F(WindowsTerminal, KillEndsARunningShellOnceAndIdsGoOn) {
    std::string const path = cmd();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(shell.call("pty_spawn", json{{"shell", path}, {"cwd", "C:\\no\\such\\folder"}}.dump()),
              ok(json{{"id", 1}, {"shell", path}}.dump()));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(exits(1), 0) << "cmd ended by itself";
    EXPECT_EQ(shell.call("pty_write", R"({"id":1,"data":"rem\r"})"), ok_null());
    EXPECT_EQ(shell.call("pty_kill", R"({"id":1})"), ok_null());
    EXPECT_TRUE(wait_exit(1));
    EXPECT_EQ(shell.call("pty_kill", R"({"id":1})"), ok_null());
    EXPECT_EQ(shell.call("pty_write", R"({"id":1,"data":"x"})"), err("no such terminal"));
    EXPECT_EQ(shell.call("pty_resize", R"({"id":1,"cols":80,"rows":24})"), err("no such terminal"));

    EXPECT_EQ(shell.call("pty_spawn", json{{"shell", path}}.dump()), ok(json{{"id", 2}, {"shell", path}}.dump()));
    EXPECT_EQ(shell.call("pty_kill", R"({"id":2})"), ok_null());
    EXPECT_TRUE(wait_exit(2));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(exits(1), 1);
    EXPECT_EQ(exits(2), 1);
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
