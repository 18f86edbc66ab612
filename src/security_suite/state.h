#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/guarded.h"
#include "security-suite/security_suite.h"
#include "src/shell/lane.h"

namespace zelvo::security_suite {

// Records only, in memory: nothing watches the shielded folders or the switch.
struct SecuritySuiteState {
    std::vector<std::string> shield;
    std::vector<std::string> rt_dirs;  // no command changes it
    Quarantine quarantine;
    bool rt_on = false;
};

// Registered only in the security-suite build. The commands run one after
// another, in the order they came, in `lane`, off the main thread; all but the
// tree scan hold `state` for their whole work.
struct SecuritySuiteSlot {
    Guarded<SecuritySuiteState> state;
    std::shared_ptr<shell::BlockingLane> lane = std::make_shared<shell::BlockingLane>();
};

inline constexpr char kPanelNeedle[] = "app/security-suite";

}  // namespace zelvo::security_suite
