#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/guarded.h"
#include "src/shell/lane.h"

namespace zelvo::security_suite {

// A quarantined file. Its bytes live only in the copy on disk.
struct QuarantineEntry {
    std::string original;  // the source path as the page gave it
    std::string stored;    // the copy's own file name in the quarantine folder
    std::uint64_t size = 0;
};

// Records only, in memory: nothing watches the shielded folders or the switch.
struct SecuritySuiteState {
    std::vector<std::string> shield;
    std::vector<std::string> rt_dirs;  // no command changes it
    std::map<std::string, QuarantineEntry> quarantine;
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
