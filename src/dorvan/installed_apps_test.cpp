#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/dorvan/installed_apps.h"
#include "src/dorvan/test_shell.h"
#include "src/game_client/game_commands.h"
#include "src/shell/gate.h"

namespace zelvo::dorvan {
namespace {

using nlohmann::json;
using namespace testing;

constexpr char kBom[] = "\xEF\xBB\xBF";

TEST(ScanOutput, AnswerShapes) {
    std::string const one = R"({"key":"ZelvoGames","name":"Games","version":"2.1","location":"D:\\Zelvo","icon":""})";
    struct {
        char const* name;
        std::string output;
        json want;
    } const cases[] = {
        {"no entry", "[]", json::array()},
        {"array after a mark, line break after", kBom + ("[" + one + "," + one + "]\r\n"), json::array({json::parse(one), json::parse(one)})},
        {"one object, marks and spaces", std::string(kBom) + kBom + " " + one + "\n", json::array({json::parse(one)})},
        {"garbage", "Get-ItemProperty : access denied", json::array()},
        {"a number", "42", json::array()},
        {"a string", R"("[]")", json::array()},
        {"nothing", "", json::array()},
        {"invalid UTF-8 replaced", "[{\"name\":\"Z\xFF\"}]", json::array({{{"name", "Z\xEF\xBF\xBD"}}})},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_scan_output(c.output), c.want);
    }
}

TEST(ScanOutput, LocationFromTheIcon) {
    struct {
        char const* name;
        json app;
        json want_location;  // null: the key stays absent
    } const cases[] = {
        {"location kept", {{"location", "D:\\Zelvo"}, {"icon", "C:\\Other\\a.exe"}}, "D:\\Zelvo"},
        {"quoted program with index",
         {{"location", ""}, {"icon", "\"C:\\Program Files\\Zelvo Games\\games.exe\",0"}},
         "C:\\Program Files\\Zelvo Games"},
        {"program at a drive root", {{"location", ""}, {"icon", "C:\\zelvo.exe,0"}}, "C:\\"},
        {"bare file name", {{"location", ""}, {"icon", "zelvo.exe"}}, ""},
        {"bare drive root", {{"location", ""}, {"icon", "C:\\"}}, ""},
        {"no location key", {{"icon", "/opt/zelvo/bin/zelvo"}}, "/opt/zelvo/bin"},
        {"icon not text", {{"location", ""}, {"icon", 3}}, ""},
        {"no icon", {{"name", "Zelvo"}}, nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        json got = fill_location_from_icon(c.app);
        EXPECT_EQ(got.value("location", json()), c.want_location);
        EXPECT_EQ(got.value("icon", json()), c.app.value("icon", json()));
    }
    EXPECT_EQ(fill_location_from_icon(json("text")), json("text"));
}

TEST(ScanCommand, RunsPowerShellHiddenAndPassesItsListOn) {
    StoreShell shell;
    test::FakeProgram powershell(
        "powershell", {.stdout_text = std::string(kBom) + R"({"key":"zelvo","name":"Z","version":"1","location":"",)" +
                                      R"("icon":"\"C:\\Zelvo\\z.exe\",0","extra":1})" + "\r\n"});
    EXPECT_EQ(shell.call("zelvo_dorvan_installed"),
              ok(R"([{"extra":1,"icon":"\"C:\\Zelvo\\z.exe\",0","key":"zelvo","location":"C:\\Zelvo","name":"Z","version":"1"}])"));
    ASSERT_EQ(powershell.calls().size(), 1u);
    auto args = powershell.calls()[0];
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(std::vector(args.begin(), args.begin() + 5),
              (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command"}));
    EXPECT_EQ(args[5], scan_script());
}

TEST(ScanCommand, WithoutPowerShellTheListIsEmpty) {
    StoreShell shell;
    test::TempDir empty;
    ScopedEnv path("PATH", empty.path().string());
    EXPECT_EQ(shell.call("zelvo_dorvan_installed"), ok("[]"));
}

TEST(ScanCommand, SlowScansInFlightLeaveTheTaskThreadsFree) {
    using namespace std::chrono_literals;
    test::TempDir gate;
    // Each scan waits until the test lets it go.
    test::FakeProgram powershell(
        "powershell", {.stdout_text = "[]", .script = "while [ ! -e '" + (gate / "go").string() + "' ]; do sleep 0.05; done"});
    shell::testing::TestShell shell([](webview::App& app) { app.manage<game_client::GameStateSlot>(); });
    shell::GATE_OPEN.store(true);

    // More scans than the task pool has threads.
    std::size_t const count = std::max<std::size_t>(15, shell.host.app().tasks().max_threads() + 1);
    std::vector<std::future<webview::Outcome>> scans;
    for (std::size_t i = 0; i < count; ++i)
        scans.push_back(shell.start("zelvo_dorvan_installed"));
    auto status = shell.start("zelvo_game_status");
    ASSERT_EQ(status.wait_for(60s), std::future_status::ready) << "game status waited for the scans";
    EXPECT_TRUE(status.get().ok);
    for (auto& scan : scans)
        EXPECT_EQ(scan.wait_for(0s), std::future_status::timeout) << "a scan ended before it was let go";

    test::write_file(gate / "go", "");
    for (auto& scan : scans)
        EXPECT_EQ(scan.get(), ok("[]"));
    shell::GATE_OPEN.store(false);
}

}  // namespace
}  // namespace zelvo::dorvan
