#include "src/shell/family_states.h"

#include "src/shell/family.h"
#include "src/security_suite/state.h"
#include "src/system_monitor/state.h"
#include "src/terminal/state.h"
#include "system-monitor/system_monitor.h"

namespace zelvo::shell {

void register_family_states(webview::App& app) {
    if (panel_names(system_monitor::kPanelNeedle)) {
        app.manage<system_monitor::SystemMonitorSlot>(system_monitor::initial_state());
        // The GPU sampler goes with the App, so its thread never outlives what it touches.
        app.manage<system_monitor::GpuSampler>();
    }
    if (panel_names(terminal::kPanelNeedle))
        app.manage<terminal::TerminalSlot>();
    if (panel_names(security_suite::kPanelNeedle))
        app.manage<security_suite::SecuritySuiteSlot>();
}

}  // namespace zelvo::shell
