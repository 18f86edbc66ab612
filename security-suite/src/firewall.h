// Inbound firewall rules. On Linux an nftables table of ours ("inet zelvo"),
// fed as JSON on nft's standard input so no page text is ever read as nft's
// command language; on Windows netsh, each argument an item of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zelvo::security_suite {

// "allow" for exactly "allow", "block" for anything else.
std::string action_word(std::string_view action);

// A name both engines take whole as one item: 1 to 128 bytes, no control
// character, no double quote, no white space at either end, not netsh's
// keyword "all". Fails with "invalid rule name".
Result<void> check_rule_name(std::string_view name);

// The request that adds the table, its input chain and the rule, named by
// its comment, accepting or dropping inbound traffic.
std::string nft_add_rule_request(std::string_view name, std::string_view action_word);
// Runs `nft -j -f -`: fails with "firewall program not found" without nft and
// with "firewall rule not added: ..." when nft refuses the request.
Result<void> nft_add_rule(std::string_view name, std::string_view action_word);
// The comments of the rules in `nft -j list table inet zelvo` output.
std::vector<std::string> parse_nft_rule_names(std::string_view json);
// The names of our rules; none when nft is missing or the table is not there.
std::vector<std::string> nft_rule_names();

std::vector<std::string> netsh_add_rule_args(std::string_view name, std::string_view action_word);
Result<void> netsh_add_rule(std::string_view name, std::string_view action_word);
// Every line holding "Rule Name", trimmed, label and all.
std::vector<std::string> parse_firewall_rules(std::string_view netsh_output);
std::vector<std::string> netsh_rules();

// This system's firewall, as the answers name it ("nft", "netsh"): adding a
// rule and the names of ours. The OS side's (linux/, windows/).
std::string_view firewall_engine();
Result<void> add_firewall_rule(std::string_view name, std::string_view action_word);
std::vector<std::string> firewall_rule_names();

}  // namespace zelvo::security_suite
