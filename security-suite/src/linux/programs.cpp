// The firewall is nft with a table of our own; the mirror's body goes to
// /dev/null. The connections come from /proc (proc_connections.cpp).
#include "security-suite/src/firewall.h"
#include "security-suite/src/mirror.h"

namespace zelvo::security_suite {

std::string_view firewall_engine() { return "nft"; }

Result<void> add_firewall_rule(std::string_view name, std::string_view action_word) {
    return nft_add_rule(name, action_word);
}

std::vector<std::string> firewall_rule_names() { return nft_rule_names(); }

std::string_view null_device() { return "/dev/null"; }

}  // namespace zelvo::security_suite
