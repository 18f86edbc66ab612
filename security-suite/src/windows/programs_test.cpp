// netsh, netstat and curl found by name on PATH: copies of the test child
// stand in for them and log the items each start was given.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "base/utf8_path.h"
#include "security-suite/src/connections.h"
#include "security-suite/src/firewall.h"
#include "security-suite/src/mirror.h"
#include "tests/kit/kit.h"
#include "tests/kit/windows/kit.h"

namespace zelvo::security_suite {
namespace {

namespace fs = std::filesystem;

struct FakePrograms : ::testing::Test {
    test::TempDir dir;
    test::WideEnvVar path{L"PATH", (dir.path() / L"bin").wstring()};
    test::WideEnvVar log_file{L"ZELVO_CHILD_LOG", (dir.path() / L"starts.log").wstring()};

    void SetUp() override {
        fs::create_directories(dir.path() / L"bin");
        for (wchar_t const* name : {L"netsh.exe", L"netstat.exe", L"curl.exe"})
            fs::copy_file(test::win_child(), dir.path() / L"bin" / name);
    }
    // One line per start: the program's file name, then its items, "|" between.
    std::vector<std::string> starts() const {
        std::vector<std::string> lines;
        std::error_code ec;
        if (!fs::exists(dir.path() / L"starts.log", ec))
            return lines;
        std::istringstream in(test::read_file(dir.path() / L"starts.log"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.substr(0, line.rfind('|')));  // without the child's ticket field
        return lines;
    }
};

TEST_F(FakePrograms, EachGetsItsItemsWholeAndWhatItPrintsIsAllThatCounts) {
    EXPECT_EQ(firewall_engine(), "netsh");
    EXPECT_EQ(connections_engine(), "netstat");
    // The stand-in ends with status 2 and a line on its standard error.
    auto added = add_firewall_rule("\u0628\u0627\u0632\u06cc - TCP 8080", "allow");
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().message, "firewall rule not added: zelvo_win_child: unknown mode");
    EXPECT_TRUE(firewall_rule_names().empty());
    EXPECT_TRUE(established_connections().empty());
    auto mirror = check_mirror();
    EXPECT_EQ(mirror["online"], false);
    EXPECT_EQ(mirror["message"], "offline \u2014 last signatures kept");
    EXPECT_EQ(starts(), (std::vector<std::string>{
                            "netsh.exe|advfirewall|firewall|add|rule|name=\u0628\u0627\u0632\u06cc - TCP 8080|dir=in|"
                            "action=allow",
                            "netsh.exe|advfirewall|firewall|show|rule|name=all",
                            "netstat.exe|-ano",
                            "curl.exe|-s|-o|NUL|-w|%{http_code}|--max-time|5|https://panel.zelvo.test/clamav",
                        }));
}

TEST_F(FakePrograms, AProgramThatIsNotThereCountsAsOneThatPrintedNothing) {
    test::WideEnvVar empty{L"PATH", (dir.path() / L"empty").wstring()};
    auto added = add_firewall_rule("web", "block");
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().message, "firewall program not found");
    EXPECT_TRUE(firewall_rule_names().empty());
    EXPECT_TRUE(established_connections().empty());
    EXPECT_EQ(check_mirror()["online"], false);
    EXPECT_TRUE(starts().empty());
}

}  // namespace
}  // namespace zelvo::security_suite
