// System-monitor commands: read the arguments, pass the family switch, lock
// the state where the command has one, and shape the answer.
#include <chrono>
#include <string>

#include "base/text.h"
#include "src/shell/family.h"

#include "src/system_monitor/state.h"
#include "system-monitor/system_monitor.h"

namespace zelvo::shell {
namespace {

namespace sm = system_monitor;
using Slot = sm::SystemMonitorSlot;
using nlohmann::json;

Result<void> require_system_monitor_app() {
    return require_family(sm::kPanelNeedle, "system monitor commands are only available in the System Monitor app");
}

// Answer for a lock that yields no state, as a poisoned one does.
std::unexpected<Error> busy() { return fail("busy", "busy"); }

Answer processes(Call& call) {
    ZELVO_TRY(slot, call.state<Slot>());
    ZELVO_CHECK(require_system_monitor_app());
    // The lock is held until the rows are built, because `picture` refers into the shared state
    // and another command's refresh could change the table being walked.
    auto state = slot->lock();
    if (!state)
        return busy();
    auto& picture = (*state)->system;
    sm::refresh_process_table(picture);
    auto const users = sm::user_accounts();
    auto rows = json::array();
    for (auto const& [pid, process] : picture.processes)
        rows.push_back(sm::process_row(process, users, picture.cpus.size()));
    return json{{"processes", std::move(rows)}, {"self", sm::own_pid()}};
}

// The arguments are read before the family check, so a bad `pid` or `tree` is reported first. The
// table is refreshed under the lock and stays locked to the end, so the protection test, the
// target list and the ending all work on the same processes.
Answer kill(Call& call) {
    ZELVO_TRY(slot, call.state<Slot>());
    ZELVO_TRY(pid, call.args().u32("pid"));
    ZELVO_TRY(tree, call.args().optional_boolean("tree"));
    ZELVO_CHECK(require_system_monitor_app());
    auto const self = sm::own_pid();
    auto state = slot->lock();
    if (!state)
        return busy();
    auto& table = (*state)->system.processes;
    sm::refresh_process_table((*state)->system);
    auto me = table.find(self);
    // The shell itself, its parent and pids such as 0 and 4 are refused. If the shell is not in
    // the table, or has no parent there, the test simply gets no parent to compare with.
    if (sm::protected_from_end(pid, self, me == table.end() ? std::nullopt : me->second.parent))
        return refuse("this process cannot be ended");
    // The named pid is a target even when the table lacks it: 4294967295 gives one target,
    // `contains` skips it, and the answer is asked 1, ended 0.
    auto const targets = sm::end_targets(table, pid, tree.value_or(false), self);
    std::size_t ended = 0;
    // Deepest first, the named process last.
    for (auto t = targets.rbegin(); t != targets.rend(); ++t)
        if (table.contains(t->pid) && sm::end_process(*t))
            ++ended;
    return json{{"asked", targets.size()}, {"ended", ended}};
}

Answer priority(Call& call) {
    ZELVO_TRY(pid, call.args().u32("pid"));
    ZELVO_TRY(level, call.args().text("level"));
    ZELVO_CHECK(require_system_monitor_app());
    // Pids 0 to 4 and the shell itself are refused before the library is asked; 5 is the first
    // that gets through.
    if (pid < 5 || pid == sm::own_pid())
        return refuse("not allowed");
    ZELVO_CHECK(sm::set_priority(pid, sm::priority_class(level)));
    return json(nullptr);
}

Answer run(Call& call) {
    ZELVO_TRY(cmd, call.args().os_text("cmd"));
    ZELVO_CHECK(require_system_monitor_app());
    // Trimming comes before the test, so a command of blanks alone, the wide U+3000 blank among
    // them, is answered as empty and starts nothing.
    auto const trimmed = text::trim(cmd);
    if (trimmed.empty())
        return fail("empty", "empty");
    ZELVO_CHECK(sm::run_command_line(trimmed));
    return json(nullptr);
}

Answer app_windows(Call&) {
    ZELVO_CHECK(require_system_monitor_app());
    return json{{"pids", sm::app_window_pids()}};
}

Answer services(Call&) {
    ZELVO_CHECK(require_system_monitor_app());
    return json{{"services", sm::list_services()}};
}

Answer startup(Call&) {
    ZELVO_CHECK(require_system_monitor_app());
    return json{{"startup", sm::list_startup_items()}};
}

Answer snapshot(Call& call) {
    ZELVO_TRY(slot, call.state<Slot>());
    ZELVO_CHECK(require_system_monitor_app());
    auto state = slot->lock();
    if (!state)
        return busy();
    auto& s = **state;
    sm::refresh_usage(s.system);
    auto const now = std::chrono::steady_clock::now();
    // Must be computed before `last_snapshot` moves on, or the interval would be zero. The first
    // snapshot measures from the instant initial_state() stored, later ones from the snapshot
    // before.
    double const elapsed = sm::elapsed_seconds(now - s.last_snapshot);
    s.last_snapshot = now;
    sm::refresh_network_counters(s.networks);
    sm::refresh_free_space(s.disks);
    auto const load = sm::load_averages();
    return json{{"cpu", sm::cpu_object(s.system)},
                {"memory", sm::memory_object(s.system.memory)},
                {"disks", sm::disk_rows(s.disks)},
                {"networks", sm::interface_rows(s.networks, elapsed)},
                {"temps", sm::sensor_rows(sm::read_temperatures())},
                {"load", {load[0], load[1], load[2]}},
                {"os", sm::os_object(sm::os_facts())},
                {"processes", s.system.processes.size()}};
}

Answer gpus(Call& call) {
    ZELVO_TRY(slot, call.state<Slot>());
    ZELVO_CHECK(require_system_monitor_app());
    std::uint64_t total = 0;
    // The lock lasts only for this `if`, so the sampler is called without it. A lock that yields
    // nothing leaves the total at 0 instead of answering busy.
    if (auto state = slot->lock())
        total = (*state)->system.memory.total;
    ZELVO_TRY(sampler, call.state<sm::GpuSampler>());
    // Only the first call's total reaches the sampler, which stops when the event loop ends.
    return sampler->picture(total, call.app().stop_token())->copy();
}

constexpr CommandEntry kCommands[] = {
    {"sysmon_processes", Runs::Main, processes},
    {"sysmon_kill", Runs::Main, kill},
    {"sysmon_priority", Runs::Main, priority},
    {"sysmon_run", Runs::Main, run},
    {"sysmon_app_windows", Runs::Main, app_windows},
    {"sysmon_gpus", Runs::Main, gpus},
    {"sysmon_services", Runs::Main, services},
    {"sysmon_startup", Runs::Main, startup},
    {"sysmon_snapshot", Runs::Main, snapshot},
};

}  // namespace

std::span<CommandEntry const> system_monitor_commands() { return kCommands; }

}  // namespace zelvo::shell
