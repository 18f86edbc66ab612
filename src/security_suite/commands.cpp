// Security-suite commands: state, arguments and the family switch; the bodies
// come with the security-suite build. Only that build grants them, so in the
// others the access check refuses every call before it gets here.
#include "src/security_suite/state.h"
#include "src/shell/arg_spec.h"

namespace zelvo::shell {
namespace {

using Slot = security_suite::SecuritySuiteSlot;

constexpr Family kSuite{security_suite::kPanelNeedle,
                        "security suite commands are only available in the Security Suite app"};
constexpr auto T = ArgKind::Text;
constexpr auto P = ArgKind::OsText;
constexpr ArgSpecs<2> kScan{{{"mode", T}, {"path", ArgKind::OptionalOsText}}};
constexpr ArgSpecs<1> kPath{{{"path", P}}};
constexpr ArgSpecs<1> kEntry{{{"path", T}}};  // a record only, never opened
constexpr ArgSpecs<1> kName{{{"name", T}}};
constexpr ArgSpecs<3> kRule{{{"name", P}, {"action", T}, {"port", ArgKind::OptionalU16}}};
constexpr ArgSpecs<1> kFolder{{{"folder", T}}};
constexpr ArgSpecs<1> kOn{{{"on", ArgKind::Boolean}}};
constexpr ArgSpecs<2> kSchedule{{{"mode", T}, {"time", T}}};
constexpr ArgSpecs<1> kId{{{"id", T}}};

template <auto const& Specs>
constexpr auto suite = unbuilt_command<Slot, Specs, kSuite>;

constexpr CommandEntry kCommands[] = {
    {"status", Runs::Main, suite<kNoArgs>},
    {"av_scan", Runs::Main, suite<kScan>},
    {"av_update", Runs::Main, suite<kNoArgs>},
    {"av_quarantine", Runs::Main, suite<kPath>},
    {"av_quarantine_list", Runs::Main, suite<kNoArgs>},
    {"av_quarantine_restore", Runs::Main, suite<kName>},
    {"av_quarantine_delete", Runs::Main, suite<kName>},
    {"fw_rules", Runs::Main, suite<kNoArgs>},
    {"fw_set_rule", Runs::Main, suite<kRule>},
    {"shield_folders", Runs::Main, suite<kNoArgs>},
    {"shield_add", Runs::Main, suite<kFolder>},
    {"shield_remove", Runs::Main, suite<kFolder>},
    {"rt_protect", Runs::Main, suite<kOn>},
    {"usb_scan", Runs::Main, suite<kPath>},
    {"download_check", Runs::Main, suite<kPath>},
    {"net_inspect", Runs::Main, suite<kNoArgs>},
    {"schedule", Runs::Main, suite<kNoArgs>},
    {"schedule_add", Runs::Main, suite<kSchedule>},
    {"schedule_remove", Runs::Main, suite<kId>},
    {"exclusions", Runs::Main, suite<kNoArgs>},
    {"exclusion_add", Runs::Main, suite<kEntry>},
    {"exclusion_remove", Runs::Main, suite<kEntry>},
    {"history", Runs::Main, suite<kNoArgs>},
};

}  // namespace

std::span<CommandEntry const> security_suite_commands() { return kCommands; }

}  // namespace zelvo::shell
