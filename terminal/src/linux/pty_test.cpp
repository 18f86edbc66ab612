#include "terminal/src/pty.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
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

// The pages as a reader sees them. Each read is kept with its `taken`; a
// page that holds them runs none until told to take them.
struct Page {
    explicit Page(Backlog const& backlog, bool holding = false) : backlog(backlog), holding(holding) {}

    Backlog const& backlog;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> data;
    std::deque<std::function<void()>> held;
    std::size_t most_in_flight = 0;  // the backlog's count at its fullest
    bool holding;
    int exits = 0;
    std::size_t data_before_exit = 0;

    OutputSink sink(std::stop_token stop = {}) {
        return {[this](std::uint32_t, std::string const& text, std::function<void()> taken) {
                    {
                        std::scoped_lock lock(mutex);
                        data.push_back(text);
                        most_in_flight = std::max(most_in_flight, backlog.held());
                        changed.notify_all();
                        if (holding) {
                            held.push_back(std::move(taken));
                            return true;
                        }
                    }
                    taken();
                    return true;
                },
                [this](std::uint32_t) {
                    std::scoped_lock lock(mutex);
                    ++exits;
                    data_before_exit = data.size();
                    changed.notify_all();
                },
                stop};
    }
    // Takes what was held, and from now on every read at once.
    void take_all() {
        std::deque<std::function<void()>> now;
        {
            std::scoped_lock lock(mutex);
            holding = false;
            now.swap(held);
        }
        for (auto& taken : now)
            taken();
    }
    std::string text() {
        std::scoped_lock lock(mutex);
        std::string all;
        for (auto const& d : data)
            all += d;
        return all;
    }
    template <class Pred>
    bool wait(Pred pred) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, pred);
    }
    bool wait_exit() {
        return wait([&] { return exits > 0; });
    }
};

// A shell running `script` in a new terminal, with the session's reader on
// its output. Whatever a test left, the end lets the reader finish.
struct Reading {
    std::optional<PseudoTerminal> pty;
    std::optional<PtyInput> input;
    std::shared_ptr<PtyChild> child;
    std::shared_ptr<Backlog> backlog;
    std::thread reader;

    Reading(std::string script, std::shared_ptr<Backlog> backlog_, OutputSink sink) : backlog(std::move(backlog_)) {
        auto opened = PseudoTerminal::open({30, 100});
        EXPECT_TRUE(opened);
        auto started = opened->start({.program = "/bin/sh", .args = {"-c", std::move(script)}});
        EXPECT_TRUE(started);
        auto output = opened->output();
        auto in = opened->input();
        EXPECT_TRUE(output && in);
        child = *started;
        input.emplace(std::move(*in));
        pty.emplace(std::move(*opened));
        reader = std::thread([output = std::move(*output), c = child, b = backlog, sink = std::move(sink)]() mutable {
            read_output(std::move(output), c, 7, b, sink);
        });
    }
    ~Reading() {
        if (child)
            child->kill();
        backlog->close();
        pty.reset();
        if (reader.joinable())
            reader.join();
    }
};

std::string counted_lines(int last) {
    std::string out;
    for (int i = 1; i <= last; ++i)
        out += std::to_string(i) + "\r\n";
    return out;
}

TEST(SessionReader, ACharacterSplitAcrossReadsArrivesWholeThenTheExit) {
    auto backlog = std::make_shared<Backlog>();
    Page page(*backlog);
    Reading r("printf 'a\\342\\202'; sleep 0.3; printf '\\254b'", backlog, page.sink());
    int const pid = r.child->pid();
    ASSERT_TRUE(page.wait_exit());
    r.reader.join();
    EXPECT_EQ(page.exits, 1);
    for (auto const& d : page.data)
        EXPECT_EQ(d.find("\xEF\xBF\xBD"), std::string::npos) << d;
    EXPECT_EQ(page.text(), "a\xE2\x82\xAC" "b");
    EXPECT_GE(page.data.size(), 2u);
    EXPECT_TRUE(gone(pid));  // reaped before the exit was told
    EXPECT_EQ(backlog->held(), 0u);
}

// A page that takes nothing stops the reading once the backlog is full, and
// the program then waits on its own writes; once the page takes its events
// everything arrives, in order, and the exit after the last of it.
TEST(SessionReader, AFullBacklogStopsTheReadingUntilThePageTakesIt) {
    constexpr std::size_t kLimit = 64 * 1024;
    auto const marker = std::filesystem::temp_directory_path() / ("zelvo-backlog-" + std::to_string(::getpid()));
    std::filesystem::remove(marker);
    auto backlog = std::make_shared<Backlog>(kLimit);
    Page page(*backlog, /*holding=*/true);
    Reading r("seq 1 100000; touch '" + marker.string() + "'", backlog, page.sink());
    // No read fits once more than a read short of the limit is held.
    ASSERT_TRUE(page.wait([&] { return backlog->held() + kReadSize > kLimit; })) << backlog->held();
    std::this_thread::sleep_for(200ms);
    EXPECT_LE(backlog->held(), kLimit);
    EXPECT_FALSE(std::filesystem::exists(marker)) << "the program was not held up";
    page.take_all();
    ASSERT_TRUE(page.wait_exit());
    r.reader.join();
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_TRUE(page.text() == counted_lines(100000)) << page.text().size();
    EXPECT_EQ(page.data_before_exit, page.data.size());
    EXPECT_LE(page.most_in_flight, kLimit);
    EXPECT_EQ(backlog->held(), 0u);
    std::filesystem::remove(marker);
}

// Ending a session lets its reader past a backlog that no page will take:
// what it read stays told, in order, then the exit.
TEST(SessionReader, EndingTheSessionFreesAReaderHeldByAFullBacklog) {
    auto backlog = std::make_shared<Backlog>(32 * 1024);
    Page page(*backlog, /*holding=*/true);
    Reading r("seq 1 100000; sleep 30", backlog, page.sink());
    ASSERT_TRUE(page.wait([&] { return backlog->held() + kReadSize > 32 * 1024; }));
    int const pid = r.child->pid();
    {
        PtySession session(std::move(*r.pty), std::move(*r.input), r.child, backlog);
        r.pty.reset();
    }
    ASSERT_TRUE(page.wait_exit());
    r.reader.join();
    EXPECT_EQ(page.exits, 1);
    EXPECT_EQ(page.data_before_exit, page.data.size());
    std::string const text = page.text();
    EXPECT_TRUE(counted_lines(100000).starts_with(text)) << text.size();
    EXPECT_TRUE(gone(pid));
}

TEST(SessionReader, TellsNothingAfterAStop) {
    struct Case {
        char const* name;
        char const* script;
        bool holding;
    } const cases[] = {
        {"waiting for output", "sleep 30", false},
        {"waiting for the page", "seq 1 100000; sleep 30", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto backlog = std::make_shared<Backlog>(32 * 1024);
        Page page(*backlog, c.holding);
        std::stop_source stop;
        Reading r(c.script, backlog, page.sink(stop.get_token()));
        if (c.holding)
            ASSERT_TRUE(page.wait([&] { return backlog->held() + kReadSize > 32 * 1024; }));
        else
            std::this_thread::sleep_for(50ms);
        stop.request_stop();
        r.reader.join();
        EXPECT_EQ(page.exits, 0);
    }
}

TEST(SessionPayloads, KeepTheirFieldOrder) {
    EXPECT_EQ(data_payload(3, "h\"i\n"), R"({"id":3,"data":"h\"i\n"})");
    EXPECT_EQ(exit_payload(3), R"({"id":3})");
}

}  // namespace
}  // namespace zelvo::terminal
