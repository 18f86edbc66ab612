// The firewall engines without touching the machine's firewall: nft and
// netsh are fake programs that keep what they were given. The real nft runs
// in the e2e sandbox's own network namespace.
#include <gtest/gtest.h>

#include "src/security_suite/firewall.h"
#include "src/security_suite/suite_test_util.h"
#include "tests/kit/kit.h"

namespace zelvo::security_suite {
namespace {

using nlohmann::json;
using shell::testing::err;
using shell::testing::ScopedEnv;
using test::FakeProgram;
using test::read_file;
using test::TempDir;
using testing::SuiteShell;

// Recorded from `netsh advfirewall firewall show rule name=all` (CRLF lines).
constexpr char kNetshShow[] =
    "\r\n"
    "Rule Name:                            Zelvo Allow\r\n"
    "----------------------------------------------------------------------\r\n"
    "Enabled:                              Yes\r\n"
    "Direction:                            In\r\n"
    "Action:                               Allow\r\n"
    "\r\n"
    "Rule Name:                            Core Networking - DNS (UDP-Out)\r\n"
    "----------------------------------------------------------------------\r\n"
    "Enabled:                              Yes\r\n"
    "  Rule Name: indented\r\n"
    "Ok.\r\n"
    "\r\n";

TEST(Firewall, ActionWordsAndRuleNames) {
    for (auto [action, word] : {std::pair{"allow", "allow"}, {"Allow", "block"}, {"deny", "block"}, {"", "block"},
                                {"block", "block"}})
        EXPECT_EQ(action_word(action), word) << action;
    struct Case {
        std::string name;
        bool ok;
    } const cases[] = {
        {"Zelvo Allow", true},
        {"بازی‌ها - TCP 8080", true},
        {"a; flush ruleset", true},  // only ever a comment, never nft's language
        {std::string(128, 'n'), true},
        {"", false},
        {std::string(129, 'n'), false},
        {" leading", false},
        {"trailing ", false},
        {"with\"quote", false},
        {"line\nbreak", false},
        {"tab\there", false},
        {"ALL", false},
        {"all", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(check_rule_name(c.name).has_value(), c.ok) << c.name;
}

TEST(Firewall, NetshOutputKeepsTheRuleNameLinesWhole) {
    EXPECT_EQ(parse_firewall_rules(kNetshShow),
              (std::vector<std::string>{"Rule Name:                            Zelvo Allow",
                                        "Rule Name:                            Core Networking - DNS (UDP-Out)",
                                        "Rule Name: indented"}));
    EXPECT_TRUE(parse_firewall_rules("").empty());
    EXPECT_TRUE(parse_firewall_rules("No rules match the specified criteria.\r\n").empty());
}

TEST(Firewall, NetshGetsTheNameAndActionAsSingleItems) {
    FakeProgram netsh("netsh", {.stdout_text = "Ok.\r\n\r\n"});
    ASSERT_TRUE(netsh_add_rule("My App (TCP)", "allow"));
    ASSERT_TRUE(netsh_add_rule("x", "block"));
    using Args = std::vector<std::string>;
    EXPECT_EQ(netsh.calls(), (std::vector<Args>{
                                 {"advfirewall", "firewall", "add", "rule", "name=My App (TCP)", "dir=in", "action=allow"},
                                 {"advfirewall", "firewall", "add", "rule", "name=x", "dir=in", "action=block"}}));
    netsh.set({.stdout_text = "The following command was not found: advfirewall firewall add rule.\r\n",
               .exit_code = 1});
    auto refused = netsh_add_rule("x", "allow");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "firewall rule not added: The following command was not found: advfirewall firewall add rule.");
    netsh.set({.stdout_text = kNetshShow});
    EXPECT_EQ(netsh_rules().size(), 3u);
    EXPECT_EQ(netsh.calls().back(), (Args{"advfirewall", "firewall", "show", "rule"}));
}

TEST(Firewall, NftGetsOneJsonRequestOnItsInput) {
    TempDir dir;
    FakeProgram nft("nft", {.script = "cat > '" + (dir / "request.json").string() + "'"});
    SuiteShell shell;
    EXPECT_EQ(shell.json_of("fw_set_rule", {{"name", "a; flush ruleset"}, {"action", "Allow"}, {"port", 8080}}),
              json({{"action", "block"}, {"engine", "nft"}, {"set", "a; flush ruleset"}}));
    ASSERT_EQ(nft.calls().size(), 1u);
    EXPECT_EQ(nft.calls()[0], (std::vector<std::string>{"-j", "-f", "-"}));
    auto request = json::parse(read_file(dir / "request.json"));
    auto const& items = request["nftables"];
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], json::parse(R"({"add":{"table":{"family":"inet","name":"zelvo"}}})"));
    EXPECT_EQ(items[1]["add"]["chain"]["hook"], "input");
    EXPECT_EQ(items[1]["add"]["chain"]["policy"], "accept");
    EXPECT_EQ(items[2], json::parse(R"({"add":{"rule":{"family":"inet","table":"zelvo","chain":"input",
                                    "comment":"a; flush ruleset","expr":[{"drop":null}]}}})"));
    shell.json_of("fw_set_rule", {{"name", "web"}, {"action", "allow"}, {"port", nullptr}});
    EXPECT_EQ(json::parse(read_file(dir / "request.json"))["nftables"][2]["add"]["rule"]["expr"],
              json::parse(R"([{"accept":null}])"));
}

TEST(Firewall, ARuleNotAddedIsAnErrorNeverSet) {
    SuiteShell shell;
    auto const rule = R"({"name":"web","action":"allow"})";
    {
        FakeProgram nft("nft", {.stderr_text = "Error: Could not process rule: Operation not permitted\n",
                                .exit_code = 1});
        EXPECT_EQ(shell.call("fw_set_rule", rule),
                  err("firewall rule not added: Error: Could not process rule: Operation not permitted"));
        EXPECT_EQ(shell.call("fw_set_rule", R"({"name":"bad\"name","action":"allow"})"), err("invalid rule name"));
        EXPECT_EQ(nft.calls().size(), 1u);  // the refused name never reached nft
    }
    TempDir empty;
    ScopedEnv path("PATH", empty.path().string());
    EXPECT_EQ(shell.call("fw_set_rule", rule), err("firewall program not found"));
    EXPECT_EQ(shell.json_of("fw_rules"), json::parse(R"({"engine":"nft","rules":[]})"));
}

TEST(Firewall, RulesAreTheCommentsOfOurTable) {
    // Recorded from `nft -j list table inet zelvo`.
    FakeProgram nft("nft", {.stdout_text = R"({"nftables": [{"metainfo": {"version": "1.0.6", "release_name": "Lester Gooch #5", "json_schema_version": 1}}, {"table": {"family": "inet", "name": "zelvo", "handle": 1}}, {"chain": {"family": "inet", "table": "zelvo", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "accept"}}, {"rule": {"family": "inet", "table": "zelvo", "chain": "input", "handle": 2, "comment": "web", "expr": [{"accept": null}]}}, {"rule": {"family": "inet", "table": "zelvo", "chain": "input", "handle": 3, "comment": "a; flush ruleset", "expr": [{"drop": null}]}}, {"rule": {"family": "inet", "table": "zelvo", "chain": "input", "handle": 4, "expr": [{"drop": null}]}}]})"});
    SuiteShell shell;
    EXPECT_EQ(shell.json_of("fw_rules"),
              json::parse(R"({"engine":"nft","rules":[{"name":"web"},{"name":"a; flush ruleset"}]})"));
    EXPECT_EQ(nft.calls()[0], (std::vector<std::string>{"-j", "list", "table", "inet", "zelvo"}));
    // No table yet: nft fails, and there are no rules of ours.
    nft.set({.stderr_text = "Error: No such file or directory\n", .exit_code = 1});
    EXPECT_EQ(shell.json_of("fw_rules")["rules"], json::array());
    EXPECT_TRUE(parse_nft_rule_names("not json").empty());
}

}  // namespace
}  // namespace zelvo::security_suite
