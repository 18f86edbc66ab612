/*
 * Shapes process-table entries for display and decides what ending or re-prioritising a process
 * touches. process_row builds the JSON for one entry with the help of status_name and
 * display_name. end_targets walks the table by parent ids, and priority_class feeds class_name and
 * nice_value with one of five levels. Nothing here reads or signals a process.
 */
#include "system-monitor/src/processes.h"

#include <algorithm>

#include "base/text.h"

namespace zelvo::system_monitor {
namespace {

// Cuts at either kind of slash; a path without one is returned whole.
std::string file_name(std::string_view path) {
    auto slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string joined(std::vector<std::string> const& items) {
    std::string out;
    for (auto const& item : items) {
        if (!out.empty())
            out += ' ';
        out += item;
    }
    return out;
}

}  // namespace

std::string_view status_name(ProcessStatus status) {
    switch (status) {
        case ProcessStatus::Idle:
        case ProcessStatus::Sleeping: return "sleeping";
        case ProcessStatus::Running: return "running";
        case ProcessStatus::Stopped: return "stopped";
        case ProcessStatus::Zombie: return "zombie";
        case ProcessStatus::Dead: return "dead";
        default: return "other";
    }
}

// Linux keeps at most 15 bytes of a process name, so a longer name is taken from the executable if
// it begins the same way: "gnome-terminal-" with /usr/libexec/gnome-terminal-server becomes
// "gnome-terminal-server".
std::string display_name(ProcessEntry const& process) {
    if (process.exe && process.name.size() > 14) {
        std::string file = text::decode_utf8_lossy(file_name(*process.exe));
        if (file.starts_with(process.name))
            return file;
    }
    return process.name;
}

nlohmann::json process_row(ProcessEntry const& p, std::vector<UserAccount> const& users, std::size_t cpu_count) {
    // The entry's figure is in percent of one CPU; dividing makes it a share of the machine, so
    // 200 on 8 CPUs gives 25. A count of 0 leaves it unscaled.
    float const divisor = cpu_count == 0 ? 1.0f : float(cpu_count);
    nlohmann::json user = nullptr;
    if (p.owner) {
        auto it = std::find_if(users.begin(), users.end(), [&](UserAccount const& u) { return u.id == *p.owner; });
        if (it != users.end())
            user = it->name;
    }
    // A counter that went backwards gives 0 instead of wrapping to a huge number.
    auto delta = [](std::uint64_t now, std::uint64_t before) { return now > before ? now - before : 0; };
    return {
        {"pid", p.pid},
        {"ppid", p.parent ? nlohmann::json(*p.parent) : nlohmann::json(nullptr)},
        {"name", text::decode_utf8_lossy(display_name(p))},
        {"cpu", double(p.cpu / divisor)},
        {"mem", p.memory},
        {"vmem", p.virtual_memory},
        {"status", status_name(p.status)},
        {"start", p.start_time},
        {"run", p.run_time},
        {"user", user},
        {"exe", p.exe ? nlohmann::json(text::decode_utf8_lossy(*p.exe)) : nlohmann::json(nullptr)},
        {"cmd", text::decode_utf8_lossy(joined(p.cmd))},
        {"read", delta(p.read_total, p.read_before)},
        {"written", delta(p.written_total, p.written_before)},
    };
}

bool protected_from_end(std::uint32_t pid, std::uint32_t self, std::optional<std::uint32_t> self_parent) {
    return pid < 5 || pid == self || (self_parent && pid == *self_parent);
}

// The asked pid comes first, even when the table lacks it; its start is then empty and no children
// are sought.
std::vector<EndTarget> end_targets(std::map<std::uint32_t, ProcessEntry> const& table, std::uint32_t pid, bool tree,
                                   std::uint32_t self) {
    auto start_of = [&](std::uint32_t id) -> std::optional<std::uint64_t> {
        auto it = table.find(id);
        return it == table.end() ? std::nullopt : std::optional(it->second.start_ticks);
    };
    std::vector<EndTarget> targets{{pid, start_of(pid)}};
    if (!tree)
        return targets;
    // Breadth first over a list that grows inside the loop. Hence the index and the copy of the
    // parent: push_back may move the elements.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        auto const parent = targets[i];
        if (!parent.start_ticks)
            continue;
        for (auto const& [id, p] : table) {
            // An entry older than its supposed parent belonged to an earlier process with that id.
            // Skipping self also spares its descendants, as they are reached only through it.
            if (p.parent != parent.pid || id == self || p.start_ticks < *parent.start_ticks)
                continue;
            // Keeps a pid from being listed twice, which also ends the walk if parent ids form a
            // circle.
            bool const listed = std::any_of(targets.begin(), targets.end(), [&](EndTarget const& t) { return t.pid == id; });
            if (!listed)
                targets.push_back({id, p.start_ticks});
        }
    }
    return targets;
}

// Unknown words fall back to Normal.
PriorityClass priority_class(std::string_view level) {
    if (level == "low" || level == "efficiency")
        return PriorityClass::Idle;
    if (level == "below")
        return PriorityClass::BelowNormal;
    if (level == "above")
        return PriorityClass::AboveNormal;
    if (level == "high")
        return PriorityClass::High;
    return PriorityClass::Normal;
}

std::string_view class_name(PriorityClass c) {
    switch (c) {
        case PriorityClass::Idle: return "Idle";
        case PriorityClass::BelowNormal: return "BelowNormal";
        case PriorityClass::AboveNormal: return "AboveNormal";
        case PriorityClass::High: return "High";
        case PriorityClass::Normal: break;
    }
    return "Normal";
}

// Higher means less CPU, within Linux's -20 to 19. Going below the current value normally needs
// privileges.
int nice_value(PriorityClass c) {
    switch (c) {
        case PriorityClass::Idle: return 19;
        case PriorityClass::BelowNormal: return 10;
        case PriorityClass::AboveNormal: return -5;
        case PriorityClass::High: return -10;
        case PriorityClass::Normal: break;
    }
    return 0;
}

}  // namespace zelvo::system_monitor
