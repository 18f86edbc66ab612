// The terminal commands through the dispatcher, in the terminal build.
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "src/shell/family_states.h"
#include "src/shell/test_shell.h"
#include "src/terminal/state.h"

namespace zelvo::shell {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::err;
using testing::ok_null;

constexpr char kTerminalPage[] = "https://panel.zelvo.test/app/terminal?standalone=1";

struct Terminal : ::testing::Test {
    testing::TestShell shell{register_family_states, {"main"}, kTerminalPage};

    std::uint32_t spawn(json args = json::object()) {
        auto got = shell.call("pty_spawn", args.dump());
        EXPECT_TRUE(got.ok) << got.text;
        return got.ok ? json::parse(got.text)["id"].get<std::uint32_t>() : 0;
    }
    void write(std::uint32_t id, std::string data) {
        auto got = shell.call("pty_write", json{{"id", id}, {"data", data}}.dump());
        EXPECT_EQ(got, ok_null());
    }
    // The session's output so far, from its pty-data events.
    std::string output(std::uint32_t id) {
        std::string out;
        for (auto const& e : shell.host.emitted()) {
            if (e.event != "pty-data")
                continue;
            auto payload = json::parse(e.payload_json);
            if (payload["id"] == id)
                out += payload["data"].get<std::string>();
        }
        return out;
    }
    bool exited(std::uint32_t id) {
        for (auto const& e : shell.host.emitted())
            if (e.event == "pty-exit" && e.target.empty() && e.payload_json == json{{"id", id}}.dump())
                return true;
        return false;
    }
    bool wait_output(std::uint32_t id, std::string const& needle) {
        for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
            if (output(id).find(needle) != std::string::npos)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // A session whose shell runs `command` and reads nothing meanwhile; 0 if
    // it did not start.
    std::uint32_t reading_nothing(std::string const& command) {
        auto id = spawn({{"shell", "/bin/sh"}});
        write(id, "stty -echo; echo re''ady; " + command + "\n");
        return wait_output(id, "ready") ? id : 0;
    }
    // More than a terminal takes from a program that does not read. Whole
    // lines: the terminal keeps a line it cannot take whole, then takes no more.
    static std::string flood() {
        std::string lines;
        for (int i = 0; i < 2048; ++i)
            lines += std::string(1023, 'x') + "\n";
        return lines;
    }
    bool wait_exit(std::uint32_t id) {
        for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
            if (exited(id))
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
};

TEST_F(Terminal, SpawnGivesIdsInOrderAndTheShellItStarted) {
    auto first = shell.call("pty_spawn", R"({"shell":"/bin/sh"})");
    EXPECT_EQ(first, testing::ok(R"({"id":1,"shell":"/bin/sh"})"));
    EXPECT_EQ(shell.call("pty_kill", R"({"id":1})"), ok_null());
    // Ids are never reused, also after a kill; an empty shell means the default.
    auto second = shell.call("pty_spawn", R"({"shell":"","rows":null})");
    ASSERT_TRUE(second.ok) << second.text;
    EXPECT_EQ(json::parse(second.text)["id"], 2);
    EXPECT_EQ(json::parse(second.text)["shell"], terminal::default_shell());
}

TEST_F(Terminal, EchoComesBackAsPtyDataToEveryPage) {
    auto id = spawn({{"shell", "/bin/sh"}});
    write(id, "echo h''i\n");
    EXPECT_TRUE(wait_output(id, "hi\r\n")) << output(id);
    for (auto const& e : shell.host.emitted()) {
        if (e.event == "pty-data") {
            EXPECT_EQ(e.target, "");
        }
    }
}

TEST_F(Terminal, SizeIsRaisedToTwoRowsAndTenColumns) {
    auto id = spawn({{"shell", "/bin/sh"}, {"rows", 1}, {"cols", 5}});
    write(id, "echo \"[$(stty size)]\"\n");
    EXPECT_TRUE(wait_output(id, "[2 10]")) << output(id);
    EXPECT_EQ(shell.call("pty_resize", json{{"id", id}, {"cols", 120}, {"rows", 40}}.dump()), ok_null());
    write(id, "echo \"<$(stty size)>\"\n");
    EXPECT_TRUE(wait_output(id, "<40 120>")) << output(id);
    EXPECT_EQ(shell.call("pty_resize", json{{"id", id}, {"cols", 0}, {"rows", 0}}.dump()), ok_null());
    write(id, "echo \"{$(stty size)}\"\n");
    EXPECT_TRUE(wait_output(id, "{2 10}")) << output(id);
}

TEST_F(Terminal, StartsInTheGivenFolderElseHome) {
    auto home = std::filesystem::temp_directory_path() / "zelvo-terminal-home";
    std::filesystem::create_directories(home);
    testing::ScopedEnv env("HOME", home.string());
    auto id = spawn({{"shell", "/bin/sh"}, {"cwd", "/definitely/not/here"}});
    write(id, "echo \"[$(pwd -P)]\"\n");
    EXPECT_TRUE(wait_output(id, "[" + std::filesystem::canonical(home).string() + "]")) << output(id);
    auto other = spawn({{"shell", "/bin/sh"}, {"cwd", "/"}});
    write(other, "echo \"[$(pwd -P)|$TERM|$COLORTERM|$TERM_PROGRAM]\"\n");
    EXPECT_TRUE(wait_output(other, "[/|xterm-256color|truecolor|ZelvoTerminal]")) << output(other);
}

TEST_F(Terminal, KillEndsTheOutputOnceAndUnknownIdsAreTold) {
    auto id = spawn({{"shell", "/bin/sh"}});
    write(id, "echo $$ >/dev/null; echo up\n");
    ASSERT_TRUE(wait_output(id, "up"));
    EXPECT_EQ(shell.call("pty_kill", json{{"id", id}}.dump()), ok_null());
    EXPECT_TRUE(wait_exit(id));
    EXPECT_EQ(shell.call("pty_kill", json{{"id", id}}.dump()), ok_null());
    EXPECT_EQ(shell.call("pty_write", json{{"id", id}, {"data", "x"}}.dump()), err("no such terminal"));
    EXPECT_EQ(shell.call("pty_resize", json{{"id", 99}, {"cols", 80}, {"rows", 24}}.dump()), err("no such terminal"));
    std::this_thread::sleep_for(100ms);
    int exits = 0;
    for (auto const& e : shell.host.emitted())
        exits += e.event == "pty-exit";
    EXPECT_EQ(exits, 1);
}

// A session whose shell ended stays until it is killed; its exit is told.
TEST_F(Terminal, AShellThatEndsStaysInTheTableUntilKilled) {
    auto id = spawn({{"shell", "/bin/sh"}});
    write(id, "exit\n");
    EXPECT_TRUE(wait_exit(id));
    auto got = shell.call("pty_resize", json{{"id", id}, {"cols", 80}, {"rows", 24}}.dump());
    EXPECT_NE(got.text, "no such terminal");
    EXPECT_EQ(shell.call("pty_kill", json{{"id", id}}.dump()), ok_null());
}

// A write waits for its shell off the main thread: other calls answer while
// it waits, and a kill answers it and the write queued behind it at once,
// not at the write's time limit.
TEST_F(Terminal, AStuckWriteHoldsNoOtherCallAndAKillAnswersIt) {
    auto id = reading_nothing("sleep 60");
    ASSERT_NE(id, 0u);
    auto stuck = shell.start("pty_write", json{{"id", id}, {"data", flood()}}.dump());
    auto queued = shell.start("pty_write", json{{"id", id}, {"data", "y"}}.dump());
    auto other = spawn({{"shell", "/bin/sh"}});
    write(other, "echo ot''her\n");
    EXPECT_TRUE(wait_output(other, "other"));
    EXPECT_TRUE(shell.call("pty_shells").ok);
    EXPECT_EQ(stuck.wait_for(0s), std::future_status::timeout) << "the write answered before the calls after it";
    EXPECT_EQ(shell.call("pty_kill", json{{"id", id}}.dump()), ok_null());
    EXPECT_EQ(stuck.get(), err("no such terminal"));
    EXPECT_EQ(queued.get(), err("no such terminal"));
}

// A shell that ends while a write waits for it answers the write then, with
// the system's text, not at the write's time limit.
TEST_F(Terminal, AWriteWaitingForAShellThatEndsIsAnsweredWhenItEnds) {
    auto id = reading_nothing("exec sleep 1");
    ASSERT_NE(id, 0u);
    auto got = shell.call("pty_write", json{{"id", id}, {"data", flood()}}.dump());
    EXPECT_EQ(got, err("Input/output error (os error 5)"));
    EXPECT_TRUE(wait_exit(id));
}

// Writes to one session reach it whole and in the order they were sent, also
// when the first fills the terminal and must wait for the program to read.
TEST_F(Terminal, WritesToOneSessionArriveInOrder) {
    auto id = spawn({{"shell", "/bin/sh"}});
    write(id, "stty raw -echo; echo RE''ADY; exec cat\n");
    ASSERT_TRUE(wait_output(id, "READY\n"));
    std::string const first(300 * 1024, 'a');
    std::string sent = first;
    std::vector<std::future<testing::Outcome>> answers;
    answers.push_back(shell.start("pty_write", json{{"id", id}, {"data", first}}.dump()));
    for (char c = 'b'; c <= 'k'; ++c) {
        sent += std::string(100, c);
        answers.push_back(shell.start("pty_write", json{{"id", id}, {"data", std::string(100, c)}}.dump()));
    }
    for (auto& a : answers)
        EXPECT_EQ(a.get(), ok_null());
    auto echoed = [&] {
        auto out = output(id);
        return out.substr(out.find("READY\n") + 6);
    };
    for (auto until = std::chrono::steady_clock::now() + 10s;
         echoed().size() < sent.size() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(echoed() == sent) << echoed().size() << " of " << sent.size();
}

TEST_F(Terminal, ArgumentsAreReadBeforeAnyWork) {
    struct Case {
        char const* command;
        char const* args;
        std::string answer;
    } const cases[] = {
        {"pty_spawn", R"({"cols":-1})", "invalid args `cols` for command `pty_spawn`: invalid value: integer `-1`, expected u16"},
        {"pty_spawn", R"({"shell":"/bin/sh\u0000x"})", "Invalid argument (os error 22)"},
        {"pty_write", R"({"id":1})", "invalid args `data` for command `pty_write`: command pty_write missing required key data"},
        {"pty_resize", R"({"id":1,"cols":80})",
         "invalid args `rows` for command `pty_resize`: command pty_resize missing required key rows"},
        {"pty_kill", R"({"id":"1"})", "invalid args `id` for command `pty_kill`: invalid type: string \"1\", expected u32"},
        {"pty_spawn", R"({"shell":"/no/such/shell"})", "No such file or directory (os error 2)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(shell.call(c.command, c.args), err(c.answer));
    }
    // The failed spawn took no id.
    EXPECT_EQ(spawn({{"shell", "/bin/sh"}}), 1u);
}

TEST_F(Terminal, ShellsListTheLoginShellsWithShAmongThem) {
    auto got = shell.call("pty_shells");
    ASSERT_TRUE(got.ok) << got.text;
    auto list = json::parse(got.text)["shells"];
    ASSERT_FALSE(list.empty());
    bool sh = false;
    for (auto const& s : list) {
        EXPECT_EQ(s.size(), 3u);
        sh = sh || s["path"] == "/bin/sh";
    }
    EXPECT_TRUE(sh);
}

// A poisoned table is answered "busy" by every command that locks it.
TEST_F(Terminal, APoisonedTableIsBusy) {
    auto slot = shell.host.app().state<terminal::TerminalSlot>("pty_kill");
    ASSERT_TRUE(slot);
    (*slot)->table.lock()->poison();
    EXPECT_EQ(shell.call("pty_kill", R"({"id":1})"), err("busy"));
    EXPECT_EQ(shell.call("pty_write", R"({"id":1,"data":"x"})"), err("busy"));
    EXPECT_EQ(shell.call("pty_spawn", R"({"shell":"/bin/sh"})"), err("busy"));
}

}  // namespace
}  // namespace zelvo::shell
