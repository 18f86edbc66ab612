/*
 * Checks the process rules on hand-built tables and entries: which ids an end reaches, which are
 * refused, how level words map to classes and nice values, and what a row for the page holds. The
 * small helpers build an entry, key a list of entries by pid and reduce targets to their ids, so a
 * table and its expected order fit on a few lines. Several tests walk an array of cases under
 * SCOPED_TRACE, which tells the failing one. Nothing here reads the running system.
 */
#include "system-monitor/src/processes.h"

#include <gtest/gtest.h>

namespace zelvo::system_monitor {
namespace {

using nlohmann::json;

// Small made-up starts are enough, as the choice of targets depends on their order alone.
ProcessEntry process(std::uint32_t pid, std::optional<std::uint32_t> parent, std::uint64_t start) {
    ProcessEntry p;
    p.pid = pid;
    p.parent = parent;
    p.start_ticks = start;
    return p;
}

// emplace keeps the first entry of a repeated pid, so a list must name each id once or the later
// entry is silently lost.
std::map<std::uint32_t, ProcessEntry> table_of(std::vector<ProcessEntry> list) {
    std::map<std::uint32_t, ProcessEntry> t;
    for (auto& p : list)
        t.emplace(p.pid, std::move(p));
    return t;
}

// Keeps the order of the targets, so a comparison checks the breadth-first order and not just the
// set.
std::vector<std::uint32_t> pids(std::vector<EndTarget> const& targets) {
    std::vector<std::uint32_t> out;
    for (auto const& t : targets)
        out.push_back(t.pid);
    return out;
}

TEST(EndTargets, BreadthFirstFromTheNamedProcess) {
    // p 100 with children c1 110 and c2 120; c1 has g1 130; 50 stands apart.
    auto const table = table_of({process(50, 1, 5), process(100, 1, 10), process(110, 100, 11),
                                 process(120, 100, 12), process(130, 110, 13)});
    // With 110 as the shell its child 130 drops out too: the walk does not pass through the shell.
    // An id the table lacks still gives one target.
    struct {
        char const* name;
        std::uint32_t pid;
        bool tree;
        std::uint32_t self;
        std::vector<std::uint32_t> want;
    } const cases[] = {
        {"whole tree", 100, true, 999, {100, 110, 120, 130}},
        {"no tree", 100, false, 999, {100}},
        {"the shell is never a target", 100, true, 110, {100, 120}},
        {"a leaf", 130, true, 999, {130}},
        {"absent id", 777, true, 999, {777}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pids(end_targets(table, c.pid, c.tree, c.self)), c.want);
    }
    // An absent process has no start to report; the Windows end_process refuses a target without
    // one.
    EXPECT_EQ(end_targets(table, 777, true, 999)[0].start_ticks, std::nullopt);
    EXPECT_EQ(end_targets(table, 110, false, 999)[0].start_ticks, 11u);
}

TEST(EndTargets, ChildOlderThanItsParentIsNotTaken) {
    // 200 names 100 as parent but started before it: its own parent had that
    // id before, and 100 is a later process.
    auto const table = table_of({process(100, 1, 50), process(200, 100, 40), process(300, 100, 50),
                                 process(400, 300, 60), process(500, 500, 70)});
    // 200 started at 40, before 100 did at 50, and is left out. 300 started at 50, and an equal
    // start counts. 400 follows through 300.
    EXPECT_EQ(pids(end_targets(table, 100, true, 999)), (std::vector<std::uint32_t>{100, 300, 400}));
    // A process naming itself as parent is listed once.
    EXPECT_EQ(pids(end_targets(table, 500, true, 999)), (std::vector<std::uint32_t>{500}));
}

TEST(ProtectedFromEnd, LowIdsTheShellAndItsParent) {
    // 4 is the last of the low ids and 5 the first free one. 40 is asked about twice: protected as
    // the parent, free when no parent is known.
    struct {
        std::uint32_t pid;
        std::optional<std::uint32_t> parent;
        bool want;
    } const cases[] = {
        {0, 40, true}, {4, 40, true}, {5, 40, false}, {1000, 40, true}, {40, 40, true}, {40, std::nullopt, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.pid);
        EXPECT_EQ(protected_from_end(c.pid, 1000, c.parent), c.want);
    }
}

TEST(PriorityLevels, ExactLevelsElseNormal) {
    // The match is exact, so a capital or a leading space falls back to Normal. A nice value goes
    // down as the priority goes up.
    struct {
        char const* level;
        char const* cls;
        int nice;
    } const cases[] = {
        {"low", "Idle", 19},         {"efficiency", "Idle", 19}, {"below", "BelowNormal", 10},
        {"above", "AboveNormal", -5}, {"high", "High", -10},      {"High", "Normal", 0},
        {"", "Normal", 0},           {"normal", "Normal", 0},    {" low", "Normal", 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(class_name(priority_class(c.level)), c.cls);
        EXPECT_EQ(nice_value(priority_class(c.level)), c.nice);
    }
}

TEST(ProcessRow, NameRule) {
    // The 15-byte name is completed from the executable, while the 14-byte one is kept although
    // its file name also begins with it. The last case needs the backslash to count as a
    // separator.
    struct {
        char const* name;
        std::optional<std::string> exe;
        char const* want;
    } const cases[] = {
        {"gnome-shell-cal", "/usr/libexec/gnome-shell-calendar-server", "gnome-shell-calendar-server"},
        {"gnome-shell-cal", "/usr/bin/other", "gnome-shell-cal"},
        {"gnome-shell-cal", std::nullopt, "gnome-shell-cal"},
        {"fourteen-bytes", "/bin/fourteen-bytes-and-more", "fourteen-bytes"},
        {"notepad-plus-pl", "C:\\Apps\\notepad-plus-plus.exe", "notepad-plus-plus.exe"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessEntry p;
        p.name = c.name;
        p.exe = c.exe;
        EXPECT_EQ(display_name(p), c.want);
    }
}

TEST(ProcessRow, FiguresOwnerAndCounters) {
    ProcessEntry p = process(42, std::nullopt, 1);
    p.name = "worker";
    p.status = ProcessStatus::UninterruptibleDiskSleep;
    p.cpu = 50;
    p.memory = 4096;
    p.virtual_memory = 8192;
    p.start_time = 1700000000;
    p.run_time = 12;
    p.owner = "1000";
    p.cmd = {"worker", "--flag", "a b"};
    p.read_total = 100, p.read_before = 40;
    p.written_total = 5, p.written_before = 9;  // the counter went back
    std::vector<UserAccount> const users{{"root", "0"}, {"ann", "1000"}, {"ann-again", "1000"}};

    // 50 percent of one CPU over 4 CPUs is 12.5, and 100 - 40 bytes read is 60. Two accounts share
    // the id 1000 and the first wins. The arguments are joined by spaces without quotes.
    json const row = process_row(p, users, 4);
    EXPECT_EQ(row, json::parse(R"({"cmd":"worker --flag a b","cpu":12.5,"exe":null,"mem":4096,"name":"worker",
        "pid":42,"ppid":null,"read":60,"run":12,"start":1700000000,"status":"other","user":"ann","vmem":8192,
        "written":0})"));
    // No CPUs reported: the use stays unscaled; an owner nobody matches is null.
    p.owner = "7";
    EXPECT_EQ(process_row(p, users, 0)["cpu"], 50.0);
    EXPECT_EQ(process_row(p, users, 0)["user"], nullptr);
    // As a double, the float nearest 0.1 is 0.10000000149011612; searching the dumped text pins
    // the digits that go out.
    p.cpu = 0.1f;
    EXPECT_EQ(process_row(p, users, 1).dump().find("\"cpu\":0.10000000149011612") != std::string::npos, true);
}

TEST(ProcessRow, StatusNames) {
    // Idle shares its word with Sleeping; Tracing, Parked and Unknown all come out as "other".
    struct {
        ProcessStatus status;
        char const* want;
    } const cases[] = {
        {ProcessStatus::Idle, "sleeping"},   {ProcessStatus::Running, "running"}, {ProcessStatus::Sleeping, "sleeping"},
        {ProcessStatus::Stopped, "stopped"}, {ProcessStatus::Zombie, "zombie"},   {ProcessStatus::Tracing, "other"},
        {ProcessStatus::Dead, "dead"},       {ProcessStatus::Parked, "other"},    {ProcessStatus::Unknown, "other"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(status_name(c.status), c.want);
}

}  // namespace
}  // namespace zelvo::system_monitor
