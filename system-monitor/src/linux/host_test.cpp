// The Linux side on this machine: real processes ended and reprioritised,
// commands started without a shell.
#include "system-monitor/src/host.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/process.h"
#include "system-monitor/src/linux/procfs.h"
#include "system-monitor/src/linux/run.h"
#include "tests/kit/kit.h"

namespace zelvo::system_monitor {
namespace {

using namespace std::chrono_literals;

process::ChildProcess spawn(std::vector<std::string> argv) {
    process::Command c{.program = argv.front(), .args = {argv.begin() + 1, argv.end()}};
    c.out = process::Stream::Discard;
    auto child = process::ChildProcess::spawn(c);
    EXPECT_TRUE(child) << child.error().message;
    return std::move(*child);
}

std::vector<std::uint32_t> children_of(SystemPicture const& picture, std::uint32_t pid) {
    std::vector<std::uint32_t> out;
    for (auto const& [id, p] : picture.processes)
        if (p.parent == pid)
            out.push_back(id);
    return out;
}

// Waits until the table shows the tree under `root` with `count` processes.
SystemPicture picture_with_tree(std::uint32_t root, std::size_t count) {
    SystemPicture picture;
    for (int i = 0; i < 500; ++i) {
        refresh_everything(picture);
        if (end_targets(picture.processes, root, true, own_pid()).size() == count)
            break;
        std::this_thread::sleep_for(10ms);
    }
    return picture;
}

bool alive(std::uint32_t pid) {
    auto status = std::filesystem::path("/proc") / std::to_string(pid) / "stat";
    std::error_code ec;
    if (!std::filesystem::exists(status, ec))
        return false;
    SystemPicture p;
    refresh_everything(p);
    auto it = p.processes.find(pid);
    return it != p.processes.end() && it->second.status != ProcessStatus::Zombie;
}

TEST(EndProcess, WholeTreeOfSleepingProcessesDeepestFirst) {
    // root -> (subshell -> sleep), sleep. The root becomes a sleep of its own
    // rather than a shell waiting for its children, which would end as soon
    // as they did, before its turn came.
    auto root = spawn({"/bin/sh", "-c", "(sleep 60 & wait) & sleep 60 & exec sleep 60"});
    auto const pid = static_cast<std::uint32_t>(root.pid());
    auto picture = picture_with_tree(pid, 4);
    auto const targets = end_targets(picture.processes, pid, true, own_pid());
    ASSERT_EQ(targets.size(), 4u);
    EXPECT_EQ(targets[0].pid, pid);
    EXPECT_EQ(children_of(picture, pid).size(), 2u);

    for (auto t = targets.rbegin(); t != targets.rend(); ++t)
        EXPECT_TRUE(end_process(*t)) << t->pid;
    auto outcome = root.wait(5s);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->signal, SIGKILL);
    for (auto const& t : targets)
        EXPECT_FALSE(alive(t.pid)) << t.pid;
}

TEST(EndProcess, ReusedIdIsLeftAlone) {
    auto sleeper = spawn({"sleep", "60"});
    auto const pid = static_cast<std::uint32_t>(sleeper.pid());
    auto const start = read_start_ticks(ProcFolders{}, pid);
    ASSERT_TRUE(start);
    // The table saw another process under this id, started earlier.
    EXPECT_FALSE(end_process({pid, *start - 1}));
    EXPECT_FALSE(end_process({pid, std::nullopt}));
    EXPECT_TRUE(alive(pid));
    EXPECT_TRUE(end_process({pid, *start}));
    EXPECT_EQ(sleeper.wait(5s)->signal, SIGKILL);
    // Gone: nothing to open any more.
    EXPECT_FALSE(end_process({pid, *start}));
}

std::vector<int> nice_of_threads(std::uint32_t pid) {
    std::vector<int> values;
    for (auto const& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        auto text = test::read_file(task.path() / "stat");
        std::istringstream rest(text.substr(text.rfind(')') + 2));
        std::vector<std::string> w{std::istream_iterator<std::string>(rest), {}};
        values.push_back(std::stoi(w.at(16)));
    }
    return values;
}

TEST(Priority, EveryThreadOfARealChild) {
    auto child = spawn({"/usr/bin/python3", "-c",
                        "import threading,time\n"
                        "for _ in range(3): threading.Thread(target=time.sleep, args=(60,), daemon=True).start()\n"
                        "time.sleep(60)\n"});
    auto const pid = static_cast<std::uint32_t>(child.pid());
    for (int i = 0; i < 500 && nice_of_threads(pid).size() < 4; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(nice_of_threads(pid).size(), 4u);

    ASSERT_TRUE(set_priority(pid, PriorityClass::Idle));
    EXPECT_EQ(nice_of_threads(pid), std::vector<int>(4, 19));
    ASSERT_TRUE(set_priority(pid, PriorityClass::BelowNormal));
    EXPECT_EQ(nice_of_threads(pid), std::vector<int>(4, 10));
    auto raised = set_priority(pid, PriorityClass::High);
    if (::geteuid() == 0) {
        EXPECT_TRUE(raised);
        EXPECT_EQ(nice_of_threads(pid), std::vector<int>(4, -10));
    } else {
        EXPECT_EQ(raised.error().message, "could not change the priority (more rights needed)");
    }
    child.kill();
    EXPECT_EQ(set_priority(pid, PriorityClass::Normal).error().message,
              "could not change the priority (more rights needed)");
}

TEST(RunCommand, WordsWithoutAShell) {
    using V = std::vector<std::string>;
    struct {
        char const* command;
        std::optional<V> want;
    } const cases[] = {
        {"gedit", V{"gedit"}},
        {"gedit '/tmp/my notes.txt' --new-window", V{"gedit", "/tmp/my notes.txt", "--new-window"}},
        {"echo $HOME `id` ; rm -rf x | y", V{"echo", "$HOME", "`id`", ";", "rm", "-rf", "x", "|", "y"}},
        {"say \"it's\"", V{"say", "it's"}},
        {"open 'unbalanced", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.command);
        auto got = command_words(c.command);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got)
            EXPECT_EQ(*got, *c.want);
        else
            EXPECT_TRUE(got.error().message.starts_with("could not read the command: ")) << got.error().message;
    }
    EXPECT_FALSE(command_words(std::string("gedit\0--evil", 12)));
}

TEST(RunCommand, ProgramsStartDetachedAddressesAndDocumentsOpen) {
    test::TempDir dir;
    auto const done = dir / "done";
    ASSERT_TRUE(run_command_line("sh -c 'echo started > \"$0\"' " + done.string()));
    for (int i = 0; i < 500 && !std::filesystem::exists(done); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(test::read_file(done), "started\n");

    test::FakeProgram opener("xdg-open");
    test::write_file(dir / "notes.txt", "x");
    ASSERT_TRUE(run_command_line("https://panel.zelvo.test/help"));
    ASSERT_TRUE(run_command_line((dir / "notes.txt").string()));
    ASSERT_TRUE(run_command_line(dir.path().string()));
    for (int i = 0; i < 500 && opener.calls().size() < 3; ++i)
        std::this_thread::sleep_for(10ms);
    auto calls = opener.calls();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{
                         {dir.path().string()}, {(dir / "notes.txt").string()}, {"https://panel.zelvo.test/help"}}));

    EXPECT_EQ(run_command_line("no-such-program-here --x").error().message, "No such file or directory (os error 2)");
}

TEST(AppWindows, NoneWithoutADisplay) {
    std::optional<std::string> old;
    if (char const* d = std::getenv("DISPLAY"))
        old = d;
    unsetenv("DISPLAY");
    EXPECT_TRUE(app_window_pids().empty());
    if (old)
        setenv("DISPLAY", old->c_str(), 1);
}

}  // namespace
}  // namespace zelvo::system_monitor
