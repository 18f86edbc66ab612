#include "system-monitor/src/windows_tools.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "tests/kit/kit.h"

namespace zelvo::system_monitor::windows {
namespace {

using nlohmann::json;
using Args = std::vector<std::string>;

// Points PATH at an empty folder for the life of the object.
struct NoPrograms {
    test::TempDir empty;
    std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
    NoPrograms() { setenv("PATH", empty.path().c_str(), 1); }
    ~NoPrograms() { setenv("PATH", old.c_str(), 1); }
};

TEST(WindowsListing, ParsedAsPowerShellWroteIt) {
    std::string const one = R"({"Name":"Spooler","DisplayName":"Print Spooler","Status":"Running","StartType":"Automatic"})";
    struct {
        char const* name;
        std::string output;
        json want;
    } const cases[] = {
        {"two or more: an array", "[" + one + "," + one + "]\r\n", json::parse("[" + one + "," + one + "]")},
        {"exactly one: the object itself", "  " + one + "\r\n\r\n", json::parse(one)},
        {"nothing", "", json::array()},
        {"only white space", " \r\n\t", json::array()},
        {"not JSON", "Get-Service : Access is denied", json::array()},
        {"a byte-order mark before the text", "\xEF\xBB\xBF" + one, json::parse(one)},
        {"invalid UTF-8 already replaced", "[{\"Name\":\"A\xEF\xBF\xBD\"}]", json::parse("[{\"Name\":\"A\xEF\xBF\xBD\"}]")},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_listing(c.output), c.want);
    }
}

TEST(WindowsListing, WindowPids) {
    struct {
        char const* output;
        std::vector<std::uint32_t> want;
    } const cases[] = {
        {"[4120,880,17]\r\n", {4120, 880, 17}},
        {"4120\r\n", {4120}},
        {"", {}},
        {"[1,-2,\"3\",4.5,null,4294967297]", {1, 1}},  // low 32 bits of a larger id
        {"-3", {0}},
        {"2.5", {0}},
        {"{\"Id\":3}", {}},
        {"garbage", {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(parse_window_pids(c.output), c.want);
    }
}

TEST(WindowsCommandLine, SplitLikeProgramsReadTheirs) {
    struct {
        char const* line;
        Args want;
    } const cases[] = {
        {"notepad", {"notepad"}},
        {"  notepad   C:\\notes\\a.txt ", {"notepad", "C:\\notes\\a.txt"}},
        {"\"C:\\Program Files\\App\\app.exe\" --open \"my file.txt\"",
         {"C:\\Program Files\\App\\app.exe", "--open", "my file.txt"}},
        {"a\\\\\"b c\" d", {"a\\b c", "d"}},  // two backslashes before a quote: one, and the quote opens
        {"a\\\"b", {"a\"b"}},                 // an odd count escapes the quote
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"x \"\"", {"x", ""}},
        {"", {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(split_command_line(c.line), c.want);
    }
}

TEST(WindowsTools, ListingsAskPowerShellWithTheirScripts) {
    test::FakeProgram powershell("powershell", {.stdout_text = R"({"Name":"OneDrive","Command":"od.exe","Location":"HKU","User":"ann"})" "\r\n"});
    EXPECT_EQ(startup_items(), json::parse(R"({"Command":"od.exe","Location":"HKU","Name":"OneDrive","User":"ann"})"));
    powershell.set({.stdout_text = "[]"});
    EXPECT_EQ(services(), json::array());
    ASSERT_EQ(powershell.calls().size(), 2u);
    EXPECT_EQ(powershell.calls()[0], (Args{"-NoProfile", "-Command", startup_script()}));
    EXPECT_EQ(powershell.calls()[1], (Args{"-NoProfile", "-Command", services_script()}));
    EXPECT_TRUE(startup_script().starts_with("[Console]::OutputEncoding=[Text.Encoding]::UTF8; "));
}

TEST(WindowsTools, AppWindows) {
    test::FakeProgram powershell("powershell", {.stdout_text = "7720\r\n"});
    EXPECT_EQ(app_window_pids(), (std::vector<std::uint32_t>{7720}));
    EXPECT_EQ(powershell.calls().at(0), (Args{"-NoProfile", "-NonInteractive", "-Command", app_windows_script()}));
}

TEST(WindowsTools, PriorityThroughPowerShell) {
    test::FakeProgram powershell("powershell", {.stdout_text = "ok\r\n"});
    EXPECT_TRUE(set_priority(1234, PriorityClass::BelowNormal));
    EXPECT_EQ(powershell.calls().at(0),
              (Args{"-NoProfile", "-NonInteractive", "-Command",
                    "(Get-Process -Id 1234).PriorityClass='BelowNormal'; if($?){'ok'}"}));
    // PowerShell refused: its error went to standard error and nothing said ok.
    powershell.set({.stderr_text = "Access is denied", .exit_code = 1});
    EXPECT_EQ(set_priority(1234, PriorityClass::High).error().message,
              "could not change the priority (more rights needed)");
    NoPrograms none;
    EXPECT_EQ(set_priority(1234, PriorityClass::High).error().message, "No such file or directory (os error 2)");
}

TEST(WindowsTools, EndThroughTaskkill) {
    test::FakeProgram taskkill("taskkill.exe", {.stdout_text = "SUCCESS"});
    EXPECT_TRUE(end_process(3012));
    EXPECT_EQ(taskkill.calls().at(0), (Args{"/PID", "3012", "/F"}));
    taskkill.set({.exit_code = 128});
    EXPECT_FALSE(end_process(3012));
    NoPrograms none;
    EXPECT_FALSE(end_process(3012));
}

TEST(WindowsTools, RunHandsProgramAndParametersApart) {
    test::TempDir dir;
    auto const log = dir / "done";
    test::FakeProgram cmd("cmd", {.script = "echo run > '" + log.string() + "'"});
    ASSERT_TRUE(run_command_line("notepad \"C:\\My Notes\\a.txt\""));
    for (int i = 0; i < 500 && !std::filesystem::exists(log); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(cmd.calls().at(0), (Args{"/c", "start", "", "notepad", "C:\\My Notes\\a.txt"}));
    NoPrograms none;
    EXPECT_EQ(run_command_line("notepad").error().message, "No such file or directory (os error 2)");
}

TEST(WindowsTools, GpuCountersThroughPowerShell) {
    // As PowerShell wrote it on a machine with one NVIDIA card beside the basic render driver.
    std::string const recorded =
        R"({"e":[{"Name":"pid_1234_luid_0x00000000_0x0000D1F2_phys_0_eng_0_engtype_3D","UtilizationPercentage":42},)"
        R"({"Name":"pid_1234_luid_0x00000000_0x0000D1F2_phys_0_eng_1_engtype_VideoDecode","UtilizationPercentage":7},)"
        R"({"Name":"pid_88_luid_0x00000000_0x0000D1F2_phys_0_eng_0_engtype_3D","UtilizationPercentage":3}],)"
        R"("m":{"Name":"luid_0x00000000_0x0000D1F2_phys_0","DedicatedUsage":1610612736,"SharedUsage":104857600},)"
        R"("v":[{"Name":"Microsoft Basic Render Driver","DriverVersion":"10.0.19041.1","DriverDate":"2006-06-21",)"
        R"("AdapterRAM":null,"PNPDeviceID":"ROOT\\BasicRender\\0000"},{"Name":"NVIDIA GeForce RTX 3060",)"
        R"("DriverVersion":"31.0.15.3640","DriverDate":"2023-06-30","AdapterRAM":4293918720,)"
        R"("PNPDeviceID":"PCI\\VEN_10DE&DEV_2504"}]})"
        "\r\n";
    test::FakeProgram powershell("powershell", {.stdout_text = recorded});
    json const nvidia = {{"id", "nv0"}, {"vendor", "nvidia"}, {"name", "NVIDIA GeForce RTX 3060"}, {"util", 40.0},
                         {"engines", {{"3D", 40.0}, {"VideoEncode", 0.0}, {"VideoDecode", 0.0}}}};
    struct {
        char const* name;
        std::string output;
        std::vector<json> rows;
        std::vector<json> want;
        ProcessLoads want_loads;
    } const cases[] = {
        // The UTF-8 console of Windows PowerShell starts its output with a byte-order mark.
        {"the NVIDIA tool's row is completed",
         "\xEF\xBB\xBF" + recorded,
         {nvidia},
         {json::parse(R"({"id":"nv0","vendor":"nvidia","name":"NVIDIA GeForce RTX 3060","util":40.0,
             "engines":{"3D":45.0,"VideoDecode":7.0},"shared_used":104857600.0,"shared_total":8000.0})")},
         {{"1234", 42.0}, {"88", 3.0}}},
        {"without the NVIDIA tool the adapter gets a row of its own",
         recorded,
         {},
         {json::parse(R"({"id":"0x00000000_0x0000D1F2","vendor":"windows","name":"NVIDIA GeForce RTX 3060",
             "util":45.0,"engines":{"3D":45.0,"VideoDecode":7.0},"ded_used":1610612736.0,"ded_total":4293918720.0,
             "shared_used":104857600.0,"shared_total":8000.0,"temp":null,"driver":"31.0.15.3640",
             "driver_date":"2023-06-30","location":"PCI\\VEN_10DE&DEV_2504"})")},
         {{"1234", 42.0}, {"88", 3.0}}},
        {"output that is not JSON", "Get-CimInstance : Invalid class\r\n", {nvidia}, {nvidia}, {{"88", 60.0}}},
        {"no output", "", {}, {}, {{"88", 60.0}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        powershell.set({.stdout_text = c.output});
        auto rows = c.rows;
        ProcessLoads loads{{"88", 60.0}};  // the NVIDIA tool's figure
        collect_gpus(rows, loads, 16000);
        EXPECT_EQ(rows, c.want);
        EXPECT_EQ(loads, c.want_loads);
        EXPECT_EQ(powershell.calls().back(), (Args{"-NoProfile", "-NonInteractive", "-Command", windows_gpu_script()}));
    }
}

TEST(WindowsTools, RunHiddenOfAMissingProgramIsEmpty) {
    NoPrograms none;
    EXPECT_EQ(run_hidden("nvidia-smi", {"-L"}), "");
    EXPECT_EQ(services(), json::array());
    EXPECT_EQ(app_window_pids(), std::vector<std::uint32_t>{});
}

}  // namespace
}  // namespace zelvo::system_monitor::windows
