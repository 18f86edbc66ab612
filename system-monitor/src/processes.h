// What the process commands make of the table: rows for the page, the targets
// of an end, the protected processes and the priority levels. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "system-monitor/src/picture.h"

namespace zelvo::system_monitor {

struct UserAccount {
    std::string name;
    std::string id;  // as ProcessEntry::owner writes it
};

// A long process name is often cut short by the system; the executable's file
// name shows it whole when it begins with the name.
std::string display_name(ProcessEntry const& process);

// One row of the process list; `cpu_count` 0 counts as 1.
nlohmann::json process_row(ProcessEntry const& process, std::vector<UserAccount> const& users, std::size_t cpu_count);

// Ids below 5, the shell itself and its parent are never ended.
bool protected_from_end(std::uint32_t pid, std::uint32_t self, std::optional<std::uint32_t> self_parent);

struct EndTarget {
    std::uint32_t pid = 0;
    std::optional<std::uint64_t> start_ticks;  // none when the table lacks it
};

// The named process and, with `tree`, its descendants breadth-first, each
// once and never the shell. A child counts only when it started at or after
// its parent: an older process naming that id had a parent of the same id
// that is gone.
std::vector<EndTarget> end_targets(std::map<std::uint32_t, ProcessEntry> const& table, std::uint32_t pid, bool tree,
                                   std::uint32_t self);

enum class PriorityClass { Idle, BelowNormal, Normal, AboveNormal, High };
PriorityClass priority_class(std::string_view level);
std::string_view class_name(PriorityClass c);
// The nice value that stands for the class.
int nice_value(PriorityClass c);

}  // namespace zelvo::system_monitor
