/*
 * Checks the readers of Linux /proc text at three levels: single parsers fed with literal strings,
 * whole refreshes over a folder tree written to a temporary directory, and one refresh against the
 * live system. Stat lines come from stat_line, both directly and through ProcTree::add, so the
 * fixture tree and the parser cases share one layout. The refresh tests keep one SystemPicture
 * across calls, because CPU percentages and read differences come from comparing a call with the
 * one before it.
 */
#include "system-monitor/src/linux/procfs.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/kit/kit.h"

namespace zelvo::system_monitor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// "<pid> (<comm>) <state> <ppid> ..." with utime, stime, starttime and vsize placed.
std::string stat_line(std::uint32_t pid, std::string const& comm, char state, std::uint32_t ppid, std::uint64_t utime,
                      std::uint64_t start, std::uint64_t vsize = 1000) {
    // In the proc(5) numbering utime lands in field 14, starttime in 22 and vsize in 23. Field 15,
    // stime, is fixed at 0, so the utime argument alone is the process's CPU time.
    return std::to_string(pid) + " (" + comm + ") " + state + " " + std::to_string(ppid) + " 1 1 0 -1 4194560 10 0 0 0 " +
           std::to_string(utime) + " 0 0 0 20 0 1 0 " + std::to_string(start) + " " + std::to_string(vsize) +
           " 300 18446744073709551615 0 0 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
}

TEST(ProcStat, Lines) {
    // In the last row substr(8) cuts "1 (y) S " off a good line, so the missing pid is the one
    // thing wrong with it.
    struct {
        char const* name;
        std::string line;
        // Doubles as the verdict: nullopt means the line must be refused, and the state and ppid
        // of such a row are only filler.
        std::optional<std::string> comm;
        char state;
        std::uint32_t ppid;
    } const cases[] = {
        {"plain", stat_line(812, "bash", 'S', 790, 5, 100), "bash", 'S', 790},
        {"spaces and parentheses in the name", stat_line(900, "my (odd) prog) x", 'R', 1, 5, 100), "my (odd) prog) x", 'R', 1},
        {"zombie", stat_line(901, "defunct", 'Z', 812, 0, 100), "defunct", 'Z', 812},
        {"kernel thread", stat_line(2, "kthreadd", 'S', 0, 0, 0), "kthreadd", 'S', 0},
        {"empty name", stat_line(903, "", 'I', 2, 0, 7), "", 'I', 2},
        {"no closing parenthesis", "904 (cut S 1 1 1", std::nullopt, 0, 0},
        {"too few fields", "905 (short) S 1 1 1 0\n", std::nullopt, 0, 0},
        {"no pid", "(x) S " + stat_line(1, "y", 'S', 1, 0, 0).substr(8), std::nullopt, 0, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = parse_stat(c.line);
        ASSERT_EQ(got.has_value(), c.comm.has_value());
        if (!got)
            continue;
        EXPECT_EQ(got->comm, *c.comm);
        EXPECT_EQ(got->state, c.state);
        EXPECT_EQ(got->ppid, c.ppid);
    }
    // Ending the name at the first ')' would leave "(b)" as an extra word and shift each later
    // field by one, so these three figures also prove that the last ')' is used.
    auto s = parse_stat(stat_line(812, "a) (b", 'S', 790, 55, 123456, 98765));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->utime, 55u);
    EXPECT_EQ(s->starttime, 123456u);
    EXPECT_EQ(s->vsize, 98765u);
}

// Case matters for 't' (Tracing) against 'T' (Stopped), while 'X' and 'x' both mean Dead. A letter
// outside the table, here '?', must give Unknown instead of failing.
TEST(ProcStat, StatusLetters) {
    struct {
        char letter;
        ProcessStatus want;
    } const cases[] = {
        {'R', ProcessStatus::Running},  {'S', ProcessStatus::Sleeping}, {'D', ProcessStatus::UninterruptibleDiskSleep},
        {'Z', ProcessStatus::Zombie},   {'T', ProcessStatus::Stopped},  {'t', ProcessStatus::Tracing},
        {'X', ProcessStatus::Dead},     {'x', ProcessStatus::Dead},     {'I', ProcessStatus::Idle},
        {'W', ProcessStatus::Waking},   {'P', ProcessStatus::Parked},   {'K', ProcessStatus::WakeKill},
        {'?', ProcessStatus::Unknown},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.letter);
        EXPECT_EQ(status_from_letter(c.letter), c.want);
    }
}

TEST(ProcFiles, OwnerIoCommandLineMemory) {
    // The Uid line lists real, effective, saved and filesystem ids. The second one counts: su
    // started by user 1000 belongs to 0.
    EXPECT_EQ(parse_owner("Name:\tsu\nUmask:\t0022\nUid:\t1000\t0\t0\t0\nGid:\t1000\t0\t0\t0\n"), 0u);
    EXPECT_EQ(parse_owner("Name:\tx\nGid:\t1\t1\t1\t1\n"), std::nullopt);
    // A key must match whole, so "Uidx:" is passed over and 8 comes from the real line.
    EXPECT_EQ(parse_owner("Uidx:\t5\t5\nUid:\t7\t8\t7\t7\n"), 8u);

    // Only storage traffic counts, not rchar and wchar. The last key contains "write_bytes", and
    // its 0 must not replace 8192.
    auto io = parse_io("rchar: 900\nwchar: 50\nsyscr: 3\nread_bytes: 4096\nwrite_bytes: 8192\ncancelled_write_bytes: 0\n");
    ASSERT_TRUE(io);
    EXPECT_EQ(io->read, 4096u);
    EXPECT_EQ(io->written, 8192u);
    EXPECT_EQ(parse_io("rchar: 900\n"), std::nullopt);

    using V = std::vector<std::string>;
    // The explicit length keeps the NULs, which a plain C string would end at. The literal is
    // split because "\030" would be read as one octal escape.
    EXPECT_EQ(parse_cmdline(std::string("sleep\0" "30\0", 9)), (V{"sleep", "30"}));
    // Only NUL separates arguments: the space stays inside "a b", and two NULs in a row yield an
    // empty argument.
    EXPECT_EQ(parse_cmdline(std::string("a b\0\0c\0", 7)), (V{"a b", "", "c"}));
    EXPECT_EQ(parse_cmdline("title rewritten by the process"), (V{"title rewritten by the process"}));
    EXPECT_EQ(parse_cmdline(""), V{});

    // The file counts in units of 1024 bytes and the result is in bytes, so 16000 kB becomes
    // 16384000.
    auto m = parse_meminfo("MemTotal:       16000 kB\nMemFree:  1000 kB\nMemAvailable:   6000 kB\n"
                           "SwapTotal:  2000 kB\nSwapFree:  2500 kB\n");
    EXPECT_EQ(m.total, 16000u * 1024);
    EXPECT_EQ(m.available, 6000u * 1024);
    EXPECT_EQ(m.swap_total, 2000u * 1024);
    EXPECT_EQ(m.swap_used, 0u);  // more free than total never goes below 0
}

// A /proc tree with a clock of 100 ticks a second and 4 KiB pages.
struct ProcTree {
    // Must stay declared before folders, whose initialiser reads it; members are built in
    // declaration order.
    test::TempDir dir;
    ProcFolders folders{dir / "proc", dir / "sys", 100, 4096};

    // These two files anchor the times: a process's start in Unix seconds is btime plus its start
    // ticks / 100, and its run time is the uptime minus those same seconds.
    ProcTree() {
        test::write_file(dir / "proc/uptime", "1000.50 3000.00\n");
        test::write_file(dir / "proc/stat", "cpu  1 2 3 4 0 0 0 0 0 0\nbtime 1700000000\n");
    }
    // Writes one process folder, and a second call with the same pid replaces the files' contents.
    // The exe link is left to the caller.
    void add(std::uint32_t pid, std::string const& comm, char state, std::uint32_t ppid, std::uint64_t utime,
             std::uint64_t start, std::string const& cmdline, std::uint32_t uid) {
        auto p = dir / "proc" / std::to_string(pid);
        test::write_file(p / "stat", stat_line(pid, comm, state, ppid, utime, start));
        // Counted in pages: 300 in total, 20 resident. The virtual size expected later is 300 *
        // 4096, so it comes from here and not from the vsize of 1000 in stat.
        test::write_file(p / "statm", "300 20 5 1 0 50 0\n");
        test::write_file(p / "cmdline", cmdline);
        test::write_file(p / "status", "Name:\t" + comm + "\nUid:\t" + std::to_string(uid) + "\t" + std::to_string(uid) +
                                           "\t0\t0\n");
        // Ties bytes read to CPU time, so raising utime from 200 to 300 also raises read_bytes
        // from 2000 to 3000.
        test::write_file(p / "io", "read_bytes: " + std::to_string(utime * 10) + "\nwrite_bytes: 5\n");
    }
    void remove(std::uint32_t pid) { std::filesystem::remove_all(dir / "proc" / std::to_string(pid)); }
};

// Takes one picture through four refreshes. Time is passed in as t0 plus an offset, so the
// percentages are exact and nothing has to sleep.
TEST(ProcessTable, RefreshFromAFixtureTree) {
    ProcTree tree;
    tree.add(1, "init", 'S', 0, 100, 1, std::string("/sbin/init\0", 11), 0);
    tree.add(2, "kthreadd", 'S', 0, 0, 0, "", 0);
    tree.add(40, "worker", 'R', 1, 200, 5000, std::string("worker\0-v\0", 10), 1000);
    tree.add(41, "gone", 'Z', 40, 0, 6000, "", 1000);
    // A folder whose name is no number must be skipped; the count of four below would otherwise be
    // off.
    test::write_file(tree.dir / "proc/self/stat", "not a pid folder");
    std::filesystem::create_symlink("/usr/bin/worker", tree.dir / "proc/40/exe");

    SystemPicture picture;
    auto const t0 = Clock::now();
    refresh_processes(picture, tree.folders, Detail::Full, t0);
    ASSERT_EQ(picture.processes.size(), 4u);
    auto const& w = picture.processes.at(40);
    EXPECT_EQ(w.parent, 1u);
    EXPECT_EQ(w.status, ProcessStatus::Running);
    // 5000 ticks at 100 a second is 50 s after boot.
    EXPECT_EQ(w.start_time, 1700000000u + 50);
    EXPECT_EQ(w.run_time, 950u);  // uptime 1000.5 s, started at 50 s
    EXPECT_EQ(w.memory, 20u * 4096);
    EXPECT_EQ(w.virtual_memory, 300u * 4096);
    EXPECT_EQ(w.exe, "/usr/bin/worker");
    EXPECT_EQ(w.cmd, (std::vector<std::string>{"worker", "-v"}));
    EXPECT_EQ(w.owner, "1000");
    EXPECT_EQ(w.cpu, 0.0f);  // nothing to measure against yet
    // A ppid of 0 means that there is no parent, not a parent with id 0.
    EXPECT_EQ(picture.processes.at(2).parent, std::nullopt);
    EXPECT_EQ(picture.processes.at(2).exe, std::nullopt);
    EXPECT_TRUE(picture.processes.at(2).cmd.empty());
    EXPECT_EQ(picture.processes.at(41).status, ProcessStatus::Zombie);

    // Two seconds later: worker used 1 s of CPU and read 1000 bytes; 41 ended,
    // and id 41 is taken by a new process; 50 is new.
    tree.add(40, "worker", 'R', 1, 300, 5000, std::string("changed\0", 8), 0);
    tree.remove(41);
    // No refresh saw id 41 absent, so only the start ticks, 9000 instead of 6000, show that this
    // is another process.
    tree.add(41, "reborn", 'S', 1, 0, 9000, std::string("reborn\0", 7), 1000);
    tree.add(50, "late", 'S', 40, 0, 9500, std::string("late\0--x\0", 9), 1000);
    refresh_processes(picture, tree.folders, Detail::Figures, t0 + 2s);

    auto const& again = picture.processes.at(40);
    // 300 - 200 = 100 ticks is 1 s of CPU over 2 s, hence 50 percent.
    EXPECT_FLOAT_EQ(again.cpu, 50.0f);
    EXPECT_EQ(again.read_total - again.read_before, 1000u);
    // Read once, when the process first appeared.
    EXPECT_EQ(again.cmd, (std::vector<std::string>{"worker", "-v"}));
    // The status file says 0 by now; Detail::Figures keeps the owner of a process already known.
    EXPECT_EQ(again.owner, "1000");

    auto const& reborn = picture.processes.at(41);
    EXPECT_EQ(reborn.name, "reborn");
    EXPECT_EQ(reborn.start_ticks, 9000u);
    // Nothing of the zombie that held the id before may carry over, so even a Figures refresh
    // reads the command line here.
    EXPECT_EQ(reborn.cmd, (std::vector<std::string>{"reborn"}));
    EXPECT_EQ(reborn.cpu, 0.0f);
    auto const& late = picture.processes.at(50);
    EXPECT_EQ(late.cmd, (std::vector<std::string>{"late", "--x"}));
    EXPECT_EQ(late.owner, "1000");
    EXPECT_EQ(late.read_before, 0u);

    // A full refresh reads everything again.
    refresh_processes(picture, tree.folders, Detail::Full, t0 + 3s);
    EXPECT_EQ(picture.processes.at(40).cmd, (std::vector<std::string>{"changed"}));
    EXPECT_EQ(picture.processes.at(40).owner, "0");

    tree.remove(50);
    refresh_processes(picture, tree.folders, Detail::Figures, t0 + 4s);
    EXPECT_FALSE(picture.processes.contains(50));
}

// Runs on the real /proc and compares with what the system calls report. The parent must be
// visible in the same PID namespace, since getppid() gives 0 otherwise.
TEST(ProcessTable, ThisMachineListsThisProcessAndItsParent) {
    SystemPicture picture;
    ProcFolders folders;
    refresh_processes(picture, folders, Detail::Full, Clock::now());
    auto self = picture.processes.find(static_cast<std::uint32_t>(::getpid()));
    ASSERT_NE(self, picture.processes.end());
    EXPECT_EQ(self->second.parent, static_cast<std::uint32_t>(::getppid()));
    EXPECT_TRUE(picture.processes.contains(static_cast<std::uint32_t>(::getppid())));
    // The effective id again, matching the second number of the Uid line.
    EXPECT_EQ(self->second.owner, std::to_string(::geteuid()));
    EXPECT_EQ(self->second.exe, std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_FALSE(self->second.cmd.empty());
    EXPECT_GT(self->second.memory, 0u);
    // The start ticks read on their own must equal those in the table, or a pid and start pair
    // could not be used to recognise a process later.
    EXPECT_EQ(read_start_ticks(folders, self->first), self->second.start_ticks);
}

TEST(CpuFigures, UsageBetweenCallsAndDetails) {
    test::TempDir dir;
    ProcFolders folders{dir / "proc", dir / "sys", 100, 4096};
    test::write_file(dir / "proc/stat", "cpu  100 0 100 800 0 0 0 0 0 0\ncpu0 50 0 50 400 0 0 0 0\n"
                                        "cpu1 50 0 50 400 0 0 0 0\nintr 5\n");
    test::write_file(dir / "proc/cpuinfo", "processor\t: 0\nmodel name\t: Test CPU 9000\ncpu MHz\t\t: 1800.5\n\n"
                                           "processor\t: 1\nmodel name\t: Test CPU 9000\ncpu MHz\t\t: 2100.0\n");
    // In kHz, and present for cpu1 only, so that cpu0 has to fall back to cpuinfo.
    test::write_file(dir / "sys/devices/system/cpu/cpu1/cpufreq/scaling_cur_freq", "3001000\n");

    SystemPicture picture;
    refresh_cpu_usage(picture, folders);
    // The first call measures from zero: busy 100 + 100 out of 1000 jiffies is 20 percent.
    EXPECT_FLOAT_EQ(picture.whole.usage, 20.0f);
    ASSERT_EQ(picture.cpus.size(), 2u);
    // cpu0 busy for all of 100 more jiffies, cpu1 idle; iowait counts as idle.
    test::write_file(dir / "proc/stat", "cpu  200 0 100 850 50 0 0 0 0 0\ncpu0 150 0 50 400 0 0 0 0\n"
                                        "cpu1 50 0 50 450 50 0 0 0\n");
    refresh_cpu_usage(picture, folders);
    // Against the first reading the total grew from 1000 to 1200 and the busy part from 200 to
    // 300, so 100 / 200.
    EXPECT_FLOAT_EQ(picture.whole.usage, 50.0f);
    EXPECT_FLOAT_EQ(picture.cpus[0].usage, 100.0f);
    EXPECT_FLOAT_EQ(picture.cpus[1].usage, 0.0f);

    read_cpu_details(picture, folders);
    EXPECT_EQ(picture.cpus[0].brand, "Test CPU 9000");
    EXPECT_EQ(picture.cpus[0].mhz, 1800u);  // no cpufreq: the listed figure
    EXPECT_EQ(picture.cpus[1].mhz, 3001u);
}

}  // namespace
}  // namespace zelvo::system_monitor
