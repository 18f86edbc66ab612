#include "security-suite/src/firewall.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "base/process.h"
#include "base/text.h"
#include "security-suite/src/lines.h"

namespace zelvo::security_suite {
namespace {

using namespace std::chrono_literals;

// A firewall program that hangs must not hold the suite for ever.
constexpr auto kProgramLimit = 30s;
constexpr char kTable[] = "zelvo";
constexpr char kChain[] = "input";

std::string first_line(std::string_view text) {
    auto lines = output_lines(text::trim(text));
    return lines.empty() ? std::string() : std::string(text::trim(lines.front()));
}

Error not_added(process::Outcome const& outcome) {
    std::string why = first_line(outcome.err);
    if (why.empty())
        why = first_line(outcome.out);
    if (why.empty())
        why = outcome.exit_code ? "exit status " + std::to_string(*outcome.exit_code) : "ended by a signal";
    return Error{"refused", "firewall rule not added: " + why};
}

Result<void> run_adding(process::Command command) {
    command.err = process::Stream::Capture;
    auto outcome = process::run(command, kProgramLimit);
    if (!outcome) {
        if (outcome.error().code == "not-found")
            return fail("refused", "firewall program not found");
        return fail("refused", "firewall rule not added: " + outcome.error().message);
    }
    if (!outcome->success())
        return fail(not_added(*outcome));
    return {};
}

}  // namespace

std::string action_word(std::string_view action) { return action == "allow" ? "allow" : "block"; }

Result<void> check_rule_name(std::string_view name) {
    auto invalid = [] { return fail("refused", "invalid rule name"); };
    if (name.empty() || name.size() > 128 || text::trim(name).size() != name.size())
        return invalid();
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '"')
            return invalid();
    if (text::ascii_iequals(name, "all"))
        return invalid();
    return {};
}

std::string nft_add_rule_request(std::string_view name, std::string_view action_word) {
    using nlohmann::json;
    json verdict = json::object({{action_word == "allow" ? "accept" : "drop", nullptr}});
    json request = {
        {"nftables",
         json::array({
             {{"add", {{"table", {{"family", "inet"}, {"name", kTable}}}}}},
             {{"add",
               {{"chain",
                 {{"family", "inet"},
                  {"table", kTable},
                  {"name", kChain},
                  {"type", "filter"},
                  {"hook", "input"},
                  {"prio", 0},
                  {"policy", "accept"}}}}}},
             {{"add",
               {{"rule",
                 {{"family", "inet"},
                  {"table", kTable},
                  {"chain", kChain},
                  {"comment", std::string(name)},
                  {"expr", json::array({verdict})}}}}}},
         })},
    };
    return request.dump();
}

Result<void> nft_add_rule(std::string_view name, std::string_view action_word) {
    return run_adding({.program = "nft", .args = {"-j", "-f", "-"}, .input = nft_add_rule_request(name, action_word)});
}

std::vector<std::string> parse_nft_rule_names(std::string_view json_text) {
    std::vector<std::string> names;
    auto parsed = nlohmann::json::parse(json_text, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("nftables") || !parsed["nftables"].is_array())
        return names;
    for (auto const& item : parsed["nftables"]) {
        if (!item.is_object() || !item.contains("rule"))
            continue;
        auto const& rule = item["rule"];
        if (rule.is_object() && rule.value("table", "") == kTable && rule.contains("comment") &&
            rule["comment"].is_string())
            names.push_back(rule["comment"].get<std::string>());
    }
    return names;
}

std::vector<std::string> nft_rule_names() {
    auto outcome = process::run({.program = "nft", .args = {"-j", "list", "table", "inet", kTable}}, kProgramLimit);
    if (!outcome || !outcome->success())
        return {};
    return parse_nft_rule_names(outcome->out);
}

std::vector<std::string> netsh_add_rule_args(std::string_view name, std::string_view action_word) {
    // "name=" and the name as one item: netsh reads "name=" alone as an empty name.
    return {"advfirewall", "firewall", "add", "rule", "name=" + std::string(name), "dir=in",
            "action=" + std::string(action_word)};
}

Result<void> netsh_add_rule(std::string_view name, std::string_view action_word) {
    return run_adding({.program = "netsh", .args = netsh_add_rule_args(name, action_word)});
}

std::vector<std::string> parse_firewall_rules(std::string_view netsh_output) {
    std::vector<std::string> rules;
    for (auto line : output_lines(netsh_output))
        if (line.find("Rule Name") != std::string_view::npos)
            rules.emplace_back(text::trim(line));
    return rules;
}

std::vector<std::string> netsh_rules() {
    // netsh's "show rule" requires a name: without one it prints its usage
    // and lists nothing. "all" names every rule.
    auto outcome = process::run(
        {.program = "netsh", .args = {"advfirewall", "firewall", "show", "rule", "name=all"}}, kProgramLimit);
    return parse_firewall_rules(outcome ? outcome->out : std::string());
}

}  // namespace zelvo::security_suite
