// Action words, rule names and netsh's listing, apart from any program.
#include <gtest/gtest.h>

#include "security-suite/src/firewall.h"

namespace zelvo::security_suite {
namespace {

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

}  // namespace
}  // namespace zelvo::security_suite
