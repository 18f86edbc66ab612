// The firewall commands without touching the machine's firewall: nft is a
// fake program that keeps what it was given. The real nft runs in the e2e
// sandbox's own network namespace.
#include <gtest/gtest.h>

#include "security-suite/src/firewall.h"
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
