// The firewall engine against the real nft. Only inside the e2e sandbox,
// whose network namespace is its own: the machine's firewall is never touched.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/process.h"
#include "security-suite/src/firewall.h"
#include "src/security_suite/suite_test_util.h"

namespace zelvo::security_suite {
namespace {

using nlohmann::json;
using shell::testing::err;
using testing::SuiteShell;

TEST(RealNft, RulesAreAddedListedAndBadNamesRefused) {
    if (!std::getenv("ZELVO_SANDBOX"))
        GTEST_SKIP() << "runs inside tests/e2e/sandbox.sh only";
    ASSERT_TRUE(process::find_program("nft")) << "nft is not installed (scripts/deps.txt)";
    SuiteShell shell;
    EXPECT_EQ(shell.json_of("fw_rules"), json::parse(R"({"engine":"nft","rules":[]})"));
    struct Case {
        char const* name;
        char const* action;
        char const* word;
    } const cases[] = {
        {"web in", "allow", "allow"},
        {"a; flush ruleset", "deny", "block"},
        {"بازی‌ها", "Allow", "block"},
        {"x\" } ; add table ip evil {", "allow", nullptr},
        {"all", "allow", nullptr},
        {"", "allow", nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = shell.call("fw_set_rule", json{{"name", c.name}, {"action", c.action}}.dump());
        if (c.word)
            EXPECT_EQ(got, shell::testing::ok(json{{"action", c.word}, {"engine", "nft"}, {"set", c.name}}.dump()));
        else
            EXPECT_EQ(got, err("invalid rule name"));
    }
    EXPECT_EQ(shell.json_of("fw_rules"),
              json::parse(R"({"engine":"nft","rules":[{"name":"web in"},{"name":"a; flush ruleset"},{"name":"بازی‌ها"}]})"));
    // The kernel holds exactly these, with their verdicts, and no other table came of a name.
    auto listed = process::run({.program = "nft", .args = {"-j", "list", "ruleset"}});
    ASSERT_TRUE(listed && listed->success());
    auto ruleset = json::parse(listed->out)["nftables"];
    std::vector<std::pair<std::string, json>> rules;
    std::vector<std::string> tables;
    for (auto const& item : ruleset) {
        if (item.contains("table"))
            tables.push_back(item["table"]["family"].get<std::string>() + " " + item["table"]["name"].get<std::string>());
        if (item.contains("rule"))
            rules.emplace_back(item["rule"]["comment"], item["rule"]["expr"]);
    }
    EXPECT_EQ(tables, std::vector<std::string>{"inet zelvo"});
    EXPECT_EQ(rules, (std::vector<std::pair<std::string, json>>{{"web in", json::parse(R"([{"accept":null}])")},
                                                                 {"a; flush ruleset", json::parse(R"([{"drop":null}])")},
                                                                 {"بازی‌ها", json::parse(R"([{"drop":null}])")}}));
    // A name nft itself refuses (past its comment limit is ours to refuse first).
    EXPECT_EQ(shell.call("fw_set_rule", json{{"name", std::string(129, 'x')}, {"action", "allow"}}.dump()),
              err("invalid rule name"));
    EXPECT_TRUE(shell.call("fw_set_rule", json{{"name", std::string(128, 'x')}, {"action", "allow"}}.dump()).ok);
}

}  // namespace
}  // namespace zelvo::security_suite
