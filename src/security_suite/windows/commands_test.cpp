// The suite's commands on Windows' own engines: netsh and netstat are fakes
// with a canned answer (wine has neither a firewall nor netstat's table of
// our sockets), the scans walk real trees joined with backslashes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/utf8_path.h"
#include "security-suite/src/signature.h"
#include "src/security_suite/suite_test_util.h"
#include "tests/kit/kit.h"

namespace zelvo::security_suite {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using shell::testing::err;
using shell::testing::ScopedEnv;
using test::FakeProgram;
using test::TempDir;
using test::write_file;
using testing::SuiteShell;
using Calls = std::vector<std::vector<std::string>>;

// Takes text and not a path, because the backslashes in the expected answer are part of what is
// tested.
json hit(std::string const& path) { return {{"path", path}, {"signature", "EICAR-Test-File"}}; }

// The test reads in two halves: the answers the commands give, then the exact argument lists the
// fake netsh was called with. A call added above has to be added to the list near the end as well.
TEST(WindowsFirewall, RulesGoToNetshAsWholeItems) {
    FakeProgram netsh("netsh");
    SuiteShell shell;
    std::string const name = "\u0628\u0627\u0632\u06cc - TCP 8080";
    // The port is accepted but doesn't reach netsh: the expected arguments below have no port
    // item.
    EXPECT_EQ(shell.json_of("fw_set_rule", {{"name", name}, {"action", "allow"}, {"port", 8080}}),
              json({{"action", "allow"}, {"engine", "netsh"}, {"set", name}}));
    // Only the exact word "allow" lets traffic in, so "Allow" with a capital turns into block. The
    // semicolon and the space in the name stay plain text.
    EXPECT_EQ(shell.json_of("fw_set_rule", {{"name", "a; b"}, {"action", "Allow"}})["action"], "block");
    // "all" is netsh's own word for every rule, as the listing call below uses it, so it can't be
    // the name of one.
    EXPECT_EQ(shell.call("fw_set_rule", R"({"name":"all","action":"allow"})"), err("invalid rule name"));

    // With both streams filled and a failing exit code, the error quotes stderr without its line
    // end and leaves stdout out.
    netsh.set({.stdout_text = "\r\nAn error occurred.\r\n", .stderr_text = "The requested operation requires elevation.\r\n",
               .exit_code = 1});
    EXPECT_EQ(shell.call("fw_set_rule", R"({"name":"web","action":"allow"})"),
              err("firewall rule not added: The requested operation requires elevation."));
    // Only the "Rule Name:" lines are kept, each whole with its label and padding. The dashes, the
    // blank lines and "Enabled:" are dropped.
    netsh.set({.stdout_text = "\r\nRule Name:                            web\r\n"
                              "----------------------------------------------------------------------\r\n"
                              "Enabled:                              Yes\r\n\r\n"
                              "Rule Name:                            \u0628\u0627\u0632\u06cc\r\n"});
    EXPECT_EQ(shell.json_of("fw_rules"),
              json::parse(R"({"engine":"netsh","rules":[{"name":"Rule Name:                            web"},)"
                          R"({"name":"Rule Name:                            \u0628\u0627\u0632\u06cc"}]})"));
    // Each element is one argument of the child program. A name with spaces stays in a single
    // name= item, with no quotes added.
    auto add = [](std::string const& rule, char const* word) {
        return std::vector<std::string>{"advfirewall", "firewall", "add", "rule", "name=" + rule, "dir=in",
                                        std::string("action=") + word};
    };
    // Three adds and one listing. The add for "web" is here although netsh failed it, while "all"
    // is absent because it was refused before any program was started.
    EXPECT_EQ(netsh.calls(), (Calls{add(name, "allow"), add("a; b", "block"), add("web", "allow"),
                                    {"advfirewall", "firewall", "show", "rule", "name=all"}}));

    // A PATH with nothing in it hides the fake too. Setting a rule then fails with an error, but
    // listing still answers with an empty list.
    TempDir empty;
    ScopedEnv path("PATH", empty.path().string());
    EXPECT_EQ(shell.call("fw_set_rule", R"({"name":"web","action":"allow"})"), err("firewall program not found"));
    EXPECT_EQ(shell.json_of("fw_rules"), json::parse(R"({"engine":"netsh","rules":[]})"));
}

TEST(WindowsConnections, TheEstablishedLinesOfNetstat) {
    // The State column picks the lines, so the headings and the LISTENING socket drop out. The
    // last line has no PID: it must be kept with an empty pid, not skipped or misread.
    FakeProgram netstat("netstat", {.stdout_text = "\r\nActive Connections\r\n\r\n"
                                                   "  Proto  Local Address          Foreign Address        State           PID\r\n"
                                                   "  TCP    0.0.0.0:135            0.0.0.0:0              LISTENING       900\r\n"
                                                   "  TCP    127.0.0.1:5000         127.0.0.1:5001         ESTABLISHED     1234\r\n"
                                                   "  TCP    [::1]:7000             [::1]:7001             ESTABLISHED\r\n"});
    SuiteShell shell;
    EXPECT_EQ(shell.json_of("net_inspect"),
              json::parse(R"({"connections":[{"local":"127.0.0.1:5000","pid":"1234","remote":"127.0.0.1:5001"},)"
                          R"({"local":"[::1]:7000","pid":"","remote":"[::1]:7001"}],"engine":"netstat"})"));
    // One call with one argument. netstat reads -ano as all sockets, numeric addresses and the
    // owning process, and the last of these provides the PID column.
    EXPECT_EQ(netstat.calls(), (Calls{{"-ano"}}));
}

TEST(WindowsScans, TreesLevelsAndOneFile) {
    TempDir dir;
    // The folder name is not ASCII, so the path has to pass through the commands as UTF-8 and come
    // back unchanged.
    std::string const root = path_utf8(dir.path() / L"\u0631\u06cc\u0634\u0647");
    write_file(utf8_path(root) / "a.txt", "hello");
    write_file(utf8_path(root) / "sub" / "infected.com", "prefix" + test_signature());
    write_file(utf8_path(root) / "sub" / "deeper" / "part.txt", test_signature().substr(0, 40));
    SuiteShell shell;
    // The three scanned are the files a.txt, infected.com and part.txt. Folders don't count in a
    // tree scan, unlike in the one-level scan below, where infected.com and deeper make two.
    EXPECT_EQ(shell.json_of("av_scan", {{"mode", "custom"}, {"path", root}}),
              json({{"files", json::array({hit(root + "\\sub\\infected.com")})}, {"infected", 1}, {"mode", "custom"},
                    {"root", root}, {"scanned", 3}}));
    // One level: the folder counts, what is in it is not read.
    EXPECT_EQ(shell.json_of("usb_scan", {{"path", root + "\\sub"}}),
              json({{"infected", json::array({hit(root + "\\sub\\infected.com")})}, {"path", root + "\\sub"},
                    {"scanned", 2}}));
    struct Case {
        std::string path;
        bool infected;
    } const cases[] = {
        {root + "\\sub\\infected.com", true}, {root + "\\a.txt", false}, {root, false}, {root + "\\missing", false}};
    // The folder and the missing path are expected to answer like a file without a hit, with a
    // null signature and no error.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(shell.json_of("download_check", {{"path", c.path}}),
                  json({{"infected", c.infected},
                        {"path", c.path},
                        {"signature", c.infected ? json("EICAR-Test-File") : json(nullptr)}}));
    }
}

}  // namespace
}  // namespace zelvo::security_suite
