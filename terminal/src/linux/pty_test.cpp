#include "terminal/src/pty.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "terminal/src/sessions.h"

namespace zelvo::terminal {
namespace {

using namespace std::chrono_literals;

// Output of one terminal, read on a thread of its own as the session reader does.
class Collector {
public:
    explicit Collector(PtyOutput output) {
        thread_ = std::jthread([this, output = std::move(output)](std::stop_token stop) mutable {
            std::array<char, 4096> buffer;
            for (;;) {
                auto n = output.read(buffer, stop);
                std::scoped_lock lock(mutex_);
                if (!n || *n == 0) {
                    ended_ = true;
                    changed_.notify_all();
                    return;
                }
                text_.append(buffer.data(), *n);
                changed_.notify_all();
            }
        });
    }

    // True once the output holds `needle` (or, for an empty one, has ended).
    bool wait_for(std::string const& needle, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            return needle.empty() ? ended_ : text_.find(needle) != std::string::npos;
        });
    }
    bool wait_end(std::chrono::milliseconds limit = 10s) { return wait_for("", limit); }
    std::string text() {
        std::scoped_lock lock(mutex_);
        return text_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
    bool ended_ = false;
    std::jthread thread_;
};

struct Started {
    PseudoTerminal pty;
    std::shared_ptr<PtyChild> child;
    PtyInput input;
    std::unique_ptr<Collector> output;
};

Started start(PtyCommand command, TerminalSize size = {30, 100}) {
    auto pty = PseudoTerminal::open(size);
    EXPECT_TRUE(pty) << pty.error().message;
    auto child = pty->start(command);
    EXPECT_TRUE(child) << child.error().message;
    auto input = pty->input();
    auto output = pty->output();
    EXPECT_TRUE(input && output);
    return {std::move(*pty), std::move(*child), std::move(*input), std::make_unique<Collector>(std::move(*output))};
}

Started shell(std::string script) { return start({.program = "/bin/sh", .args = {"-c", std::move(script)}}); }

bool gone(int pid) { return ::access(("/proc/" + std::to_string(pid)).c_str(), F_OK) != 0; }

std::string proc_stat(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(PseudoTerminal, ShellReadsInputAndPrintsThroughTheTerminal) {
    auto s = start({.program = "sh"});
    ASSERT_TRUE(s.input.write_all("echo h''i\n", 1s));
    EXPECT_TRUE(s.output->wait_for("hi\r\n")) << s.output->text();
    ASSERT_TRUE(s.input.write_all("exit\n", 1s));
    EXPECT_TRUE(s.output->wait_end());
    EXPECT_TRUE(s.child->reap({}, 5s));
    EXPECT_TRUE(gone(s.child->pid()));
}

TEST(PseudoTerminal, TheShellLeadsASessionWithTheTerminalAsItsControllingTerminal) {
    auto s = shell("tty; stty size; echo done; sleep 5");
    ASSERT_TRUE(s.output->wait_for("done")) << s.output->text();
    std::string const out = s.output->text();
    EXPECT_NE(out.find("/dev/pts/"), std::string::npos) << out;
    EXPECT_NE(out.find("30 100"), std::string::npos) << out;
    // Field 6 of /proc/<pid>/stat is the session, 7 the controlling terminal.
    std::string stat = proc_stat(s.child->pid());
    if (!stat.empty()) {
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string state;
        long ppid, pgrp, session, tty;
        fields >> state >> ppid >> pgrp >> session >> tty;
        EXPECT_EQ(session, s.child->pid());
        EXPECT_EQ(pgrp, s.child->pid());
        EXPECT_NE(tty, 0);
    }
}

TEST(PseudoTerminal, SizeIsSetAtOpenAndOnResize) {
    auto s = start({.program = "sh"}, {2, 10});
    EXPECT_EQ(*s.pty.size(), (TerminalSize{2, 10}));
    ASSERT_TRUE(s.pty.resize({40, 132}));
    EXPECT_EQ(*s.pty.size(), (TerminalSize{40, 132}));
    ASSERT_TRUE(s.input.write_all("stty size\n", 1s));
    EXPECT_TRUE(s.output->wait_for("40 132")) << s.output->text();
}

TEST(PseudoTerminal, EnvironmentAndFolderReachTheShell) {
    auto folder = std::filesystem::temp_directory_path();
    auto s = start({.program = "/bin/sh",
                    .args = {"-c", "echo \"[$TERM|$COLORTERM|$TERM_PROGRAM|$(pwd -P)]\""},
                    .working_dir = folder.string(),
                    .variables = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}, {"TERM_PROGRAM", "Z"}}});
    auto want = "[xterm-256color|truecolor|Z|" + std::filesystem::canonical(folder).string() + "]";
    EXPECT_TRUE(s.output->wait_for(want)) << s.output->text();
}

TEST(PseudoTerminal, AMissingProgramIsAnOsError) {
    auto pty = PseudoTerminal::open({30, 100});
    ASSERT_TRUE(pty);
    auto child = pty->start({.program = "/nonexistent/shell"});
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().message, "No such file or directory (os error 2)");
    auto nul = pty->start({.program = "/bin/sh", .args = {std::string("a\0b", 3)}});
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().message, "Invalid argument (os error 22)");
}

// A shell that reads nothing fills the terminal's input; the writer gives up
// at its limit instead of blocking.
TEST(PseudoTerminal, AWriteToAShellThatDoesNotReadEndsAtItsLimit) {
    auto s = shell("stty -echo; echo ready; sleep 60");
    ASSERT_TRUE(s.output->wait_for("ready"));
    std::string const line(1023, 'x');
    auto begin = std::chrono::steady_clock::now();
    Result<void> wrote;
    for (int i = 0; i < 64 && wrote; ++i)
        wrote = s.input.write_all(line + "\n", 300ms);
    auto took = std::chrono::steady_clock::now() - begin;
    ASSERT_FALSE(wrote);
    EXPECT_EQ(wrote.error().message, "Resource temporarily unavailable (os error 11)");
    EXPECT_LT(took, 10s);
}

// Every descriptor of ours is close-on-exec and closed in the child: a second
// shell holds nothing of the first terminal, so the first one's output ends
// when its own shell ends.
TEST(PseudoTerminal, AShellInheritsNoOtherTerminal) {
    auto first = start({.program = "sh"});
    auto second = start({.program = "sh"});
    ASSERT_TRUE(second.input.write_all("tty; echo u''p\n", 1s));
    ASSERT_TRUE(second.output->wait_for("up\r\n"));
    std::string own;
    {
        std::string out = second.output->text();
        auto at = out.find("/dev/pts/");
        ASSERT_NE(at, std::string::npos);
        own = out.substr(at, out.find('\r', at) - at);
    }
    std::string const fds = "/proc/" + std::to_string(second.child->pid()) + "/fd";
    for (auto const& entry : std::filesystem::directory_iterator(fds)) {
        std::error_code ec;
        auto target = std::filesystem::read_symlink(entry.path(), ec).string();
        // The shell may open its controlling terminal again as /dev/tty.
        EXPECT_TRUE(target == own || target == "/dev/tty") << entry.path() << " -> " << target;
    }
    ASSERT_TRUE(first.input.write_all("exit\n", 1s));
    EXPECT_TRUE(first.output->wait_end(5s));
}

// Releasing the controlling side ends the output even while a background
// program of the shell still holds the terminal.
TEST(PseudoTerminal, KillAndReleaseEndTheOutputAndLeaveNoZombie) {
    auto s = shell("setsid sleep 30 </dev/tty >/dev/tty 2>&1 & echo \"started $!.\"; sleep 30");
    ASSERT_TRUE(s.output->wait_for("."));
    int const pid = s.child->pid();
    s.child->kill();
    { auto released = std::move(s.pty); }
    EXPECT_TRUE(s.output->wait_end(5s));
    EXPECT_TRUE(s.child->reap({}, 5s));
    EXPECT_TRUE(gone(pid));
    s.child->kill();  // after the reap: nothing to hit
    // The background program is in a session of its own: the test ends it.
    auto const said = s.output->text();
    auto const at = said.find("started ");
    ASSERT_NE(at, std::string::npos) << said;
    ::kill(std::stoi(said.substr(at + 8)), SIGKILL);
}

TEST(PseudoTerminal, ReadAndReapStopOnRequest) {
    auto pty = PseudoTerminal::open({30, 100});
    ASSERT_TRUE(pty);
    auto child = pty->start({.program = "/bin/sh", .args = {"-c", "sleep 30"}});
    ASSERT_TRUE(child);
    auto output = pty->output();
    ASSERT_TRUE(output);
    std::stop_source stop;
    std::thread later([&] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    std::array<char, 64> buffer;
    auto n = output->read(buffer, stop.get_token());
    later.join();
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 0u);
    EXPECT_FALSE((*child)->reap(stop.get_token()));
    EXPECT_FALSE((*child)->reap({}, 50ms));
}

// ---- the session reader over a real terminal ----

struct Events {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> data;
    int exits = 0;

    OutputSink sink(std::stop_token stop = {}) {
        return {[this](std::uint32_t, std::string const& text) {
                    std::scoped_lock lock(mutex);
                    data.push_back(text);
                    changed.notify_all();
                },
                [this](std::uint32_t) {
                    std::scoped_lock lock(mutex);
                    ++exits;
                    changed.notify_all();
                },
                stop};
    }
    bool wait_exit() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return exits > 0; });
    }
};

TEST(SessionReader, ACharacterSplitAcrossReadsArrivesWholeThenTheExit) {
    auto pty = PseudoTerminal::open({30, 100});
    ASSERT_TRUE(pty);
    auto child = pty->start({.program = "/bin/sh", .args = {"-c", "printf 'a\\342\\202'; sleep 0.3; printf '\\254b'"}});
    ASSERT_TRUE(child);
    auto output = pty->output();
    ASSERT_TRUE(output);
    Events events;
    int const pid = (*child)->pid();
    std::thread reader([&, output = std::move(*output), c = *child]() mutable {
        read_output(std::move(output), c, 7, events.sink());
    });
    ASSERT_TRUE(events.wait_exit());
    reader.join();
    EXPECT_EQ(events.exits, 1);
    std::string all;
    for (auto const& d : events.data) {
        EXPECT_EQ(d.find("\xEF\xBF\xBD"), std::string::npos) << d;
        all += d;
    }
    EXPECT_EQ(all, "a\xE2\x82\xAC" "b");
    EXPECT_GE(events.data.size(), 2u);
    EXPECT_TRUE(gone(pid));  // reaped before the exit was told
}

TEST(SessionReader, TellsNothingAfterAStop) {
    auto pty = PseudoTerminal::open({30, 100});
    ASSERT_TRUE(pty);
    auto child = pty->start({.program = "/bin/sh", .args = {"-c", "sleep 30"}});
    ASSERT_TRUE(child);
    auto output = pty->output();
    Events events;
    std::stop_source stop;
    std::thread reader([&, output = std::move(*output), c = *child]() mutable {
        read_output(std::move(output), c, 1, events.sink(stop.get_token()));
    });
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
    reader.join();
    EXPECT_EQ(events.exits, 0);
}

TEST(SessionPayloads, KeepTheirFieldOrder) {
    EXPECT_EQ(data_payload(3, "h\"i\n"), R"({"id":3,"data":"h\"i\n"})");
    EXPECT_EQ(exit_payload(3), R"({"id":3})");
}

}  // namespace
}  // namespace zelvo::terminal
