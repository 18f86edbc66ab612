// The system programs the suite hands its work to: netsh for the firewall,
// netstat for the connections, and curl, whose body goes to NUL (Windows has
// no /dev/null; curl would make a file of that name on the current drive).
#include "security-suite/src/connections.h"
#include "security-suite/src/firewall.h"
#include "security-suite/src/mirror.h"

namespace zelvo::security_suite {

std::string_view firewall_engine() { return "netsh"; }

Result<void> add_firewall_rule(std::string_view name, std::string_view action_word) {
    return netsh_add_rule(name, action_word);
}

std::vector<std::string> firewall_rule_names() { return netsh_rules(); }

std::string_view connections_engine() { return "netstat"; }

std::vector<ConnectionRow> established_connections() { return netstat_connections(); }

std::string_view null_device() { return "NUL"; }

}  // namespace zelvo::security_suite
