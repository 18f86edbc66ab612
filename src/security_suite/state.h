#pragma once

#include "base/guarded.h"

namespace zelvo::security_suite {

// The suite's record; registered only in the security-suite build.
struct SecuritySuiteState {};
using SecuritySuiteSlot = Guarded<SecuritySuiteState>;

inline constexpr char kPanelNeedle[] = "app/security-suite";

}  // namespace zelvo::security_suite
