// netsh run by name through a fake program that keeps what it was given.
#include <gtest/gtest.h>

#include "security-suite/src/firewall.h"
#include "tests/kit/kit.h"

namespace zelvo::security_suite {
namespace {

using test::FakeProgram;

TEST(Firewall, NetshGetsTheNameAndActionAsSingleItems) {
    FakeProgram netsh("netsh", {.stdout_text = "Ok.\r\n\r\n"});
    // The spaces and brackets of the name must reach netsh inside one argument, name=My App (TCP),
    // with no quotes added.
    ASSERT_TRUE(netsh_add_rule("My App (TCP)", "allow"));
    ASSERT_TRUE(netsh_add_rule("x", "block"));
    using Args = std::vector<std::string>;
    EXPECT_EQ(netsh.calls(), (std::vector<Args>{
                                 {"advfirewall", "firewall", "add", "rule", "name=My App (TCP)", "dir=in", "action=allow"},
                                 {"advfirewall", "firewall", "add", "rule", "name=x", "dir=in", "action=block"}}));
    // With exit code 1 the call must fail, and netsh's own text, its line end trimmed, becomes the
    // tail of the error message.
    netsh.set({.stdout_text = "The following command was not found: advfirewall firewall add rule.\r\n",
               .exit_code = 1});
    auto refused = netsh_add_rule("x", "allow");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "firewall rule not added: The following command was not found: advfirewall firewall add rule.");
    netsh.set({.stdout_text = "\r\nRule Name:      Zelvo Allow\r\nEnabled:        Yes\r\nOk.\r\n"});
    // Of the listing only the "Rule Name:" line comes back, label and padding included; the
    // "Enabled:" and "Ok." lines are dropped.
    EXPECT_EQ(netsh_rules(), std::vector<std::string>{"Rule Name:      Zelvo Allow"});
    // Only the latest call is compared, since the add calls came before it.
    EXPECT_EQ(netsh.calls().back(), (Args{"advfirewall", "firewall", "show", "rule", "name=all"}));
}

}  // namespace
}  // namespace zelvo::security_suite
