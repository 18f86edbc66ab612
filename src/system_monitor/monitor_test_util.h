// What the system monitor's command tests share: a headless shell of the
// system-monitor build and the rows of its process list.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "src/shell/family_states.h"
#include "src/shell/test_shell.h"

namespace zelvo::system_monitor::testing {

struct MonitorShell {
    shell::testing::TestShell shell{shell::register_family_states};
    webview::Outcome call(std::string command, std::string args = "{}") {
        return shell.call(std::move(command), std::move(args));
    }
    // The answer as JSON; a failed call fails the test and gives null.
    nlohmann::json answer(std::string command, std::string args = "{}") {
        auto o = call(command, std::move(args));
        EXPECT_TRUE(o.ok) << command << ": " << o.text;
        return o.ok ? nlohmann::json::parse(o.text) : nlohmann::json();
    }
};

// The process's row in a sysmon_processes answer, or null.
inline nlohmann::json row_of(nlohmann::json const& list, std::uint32_t pid) {
    for (auto const& row : list["processes"])
        if (row["pid"] == pid)
            return row;
    return nullptr;
}

}  // namespace zelvo::system_monitor::testing
