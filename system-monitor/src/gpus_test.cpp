#include "system-monitor/src/gpus.h"

#include <gtest/gtest.h>

#include "system-monitor/src/numbers.h"

namespace zelvo::system_monitor {
namespace {

using nlohmann::json;

TEST(ParseF64, NumbersAndWords) {
    struct {
        char const* text;
        std::optional<double> want;
    } const cases[] = {
        {"35", 35.0}, {" 1.5e3\t", 1500.0}, {"+2", 2.0}, {"-0.25", -0.25}, {"[N/A]", std::nullopt},
        {"", std::nullopt}, {"12 MiB", std::nullopt}, {"++1", std::nullopt}, {"\u00a07\u3000", 7.0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_f64(c.text), c.want);
    }
    EXPECT_TRUE(std::isinf(*parse_f64("inf")));
    EXPECT_TRUE(std::isnan(*parse_f64("NaN")));
}

TEST(NvidiaQuery, RowsFromRecordedOutput) {
    auto rows = parse_nvidia_query(
        "0, NVIDIA GeForce RTX 3060, 35, 1024, 12288, 54, 535.54.03, 00000000:01:00.0, 0, 5\r\n"
        "1, Tesla T4, [N/A], 10, 15360, [N/A], 535.54.03, 00000000:02:00.0\n"
        "2, Old Card, 7, 1, 2, 30, 470.1, 00000000:03:00.0, 9\n"
        "3, Short, 1, 2, 3, 4, 5\n"
        "\n");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], json::parse(R"({"id":"nv0","vendor":"nvidia","name":"NVIDIA GeForce RTX 3060","util":35.0,
        "engines":{"3D":35.0,"VideoEncode":0.0,"VideoDecode":5.0},"ded_used":1073741824.0,"ded_total":12884901888.0,
        "temp":54.0,"driver":"535.54.03","location":"00000000:01:00.0"})"));
    EXPECT_EQ(rows[1]["util"], 0.0);
    EXPECT_EQ(rows[1]["temp"], nullptr);
    EXPECT_EQ(rows[1]["engines"], json::parse(R"({"3D":0.0,"VideoEncode":0.0,"VideoDecode":0.0})"));
    EXPECT_EQ(rows[2]["engines"], json::parse(R"({"3D":7.0,"VideoEncode":9.0,"VideoDecode":0.0})"));
}

TEST(NvidiaPmon, LargerLoadWins) {
    ProcessLoads loads{{"77", 3.0}};
    add_pmon_loads("# gpu        pid  type    sm   mem   enc   dec   command\n"
                   "# Idx          #   C/G     %     %     %     %   name\n"
                   "    0       4120     G    12     3     0     0   Xorg\n"
                   "    0       4120     C    30     1     0     0   Xorg\n"
                   "    0       5222     C     -     -     -     -   python\n"
                   "    1         77     C     2     0     0     0   x\n"
                   "    1       +88     C   4.5     0     0     0   y\n"
                   "    1\n",
                   loads);
    EXPECT_EQ(loads, (ProcessLoads{{"4120", 30.0}, {"77", 3.0}, {"88", 4.5}}));
}

json engine(std::string const& name, double load) { return {{"Name", name}, {"UtilizationPercentage", load}}; }
json controller(std::string const& name) {
    return {{"Name", name}, {"DriverVersion", "31.0"}, {"DriverDate", "2024-01-02"}, {"AdapterRAM", 4294967296.0},
            {"PNPDeviceID", "PCI\\VEN_" + name}};
}

TEST(WindowsGpus, EnginesCappedPerAdapterAndProcessesByTheirLargestEngine) {
    json const answer = {
        {"e",
         {engine("pid_100_luid_0x0_0xA_phys_0_eng_0_engtype_3D", 60), engine("pid_100_luid_0x0_0xA_phys_0_eng_1_engtype_3D", 70),
          engine("pid_200_luid_0x0_0xA_phys_0_eng_2_engtype_3D", 30), engine("pid_200_luid_0x0_0xA_phys_0_eng_3_engtype_3D", 20),
          engine("pid_200_luid_0x0_0xA_phys_0_eng_4_engtype_Copy", 40), engine("pid_300_luid_0x0_0xA_phys_0_eng_5", 5),
          engine("pid_400_no_adapter_engtype_3D", 99), {{"Name", 3}, {"UtilizationPercentage", "50"}}}},
        {"m", json::array({{{"Name", "luid_0x0_0xA_phys_0"}, {"DedicatedUsage", 1000}, {"SharedUsage", "24"}},
                           {{"Name", "luid_0x0_0xA_phys_0"}, {"DedicatedUsage", 500}, {"SharedUsage", true}}})},
        {"v", controller("Radeon")},  // one controller comes as an object
    };
    std::vector<json> rows;
    ProcessLoads loads{{"200", 90.0}, {"999", 1.0}};
    merge_windows_answer(answer, rows, loads, 16000);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], json::parse(R"({"id":"0x0_0xA","vendor":"windows","name":"Radeon","util":100.0,
        "engines":{"3D":100.0,"Copy":40.0,"Other":5.0},"ded_used":1500.0,"ded_total":4294967296.0,"shared_used":24.0,
        "shared_total":8000.0,"temp":null,"driver":"31.0","driver_date":"2024-01-02","location":"PCI\\VEN_Radeon"})"));
    // 100: 130 capped; 200: the larger of 3D 50 and Copy 40, replacing the tool's 90.
    EXPECT_EQ(loads, (ProcessLoads{{"100", 100.0}, {"200", 50.0}, {"300", 5.0}, {"999", 1.0}}));
}

TEST(WindowsGpus, NvidiaRowsCompletedBasicRenderDroppedPairingByPosition) {
    auto nvidia = [](std::string id, std::string name) {
        return json{{"id", id}, {"vendor", "nvidia"}, {"name", name}, {"engines", {{"3D", 1.0}}}};
    };
    struct {
        char const* name;
        json answer;
        std::vector<json> rows;
        std::vector<std::string> want_ids;
        std::vector<std::string> want_names;
    } const cases[] = {
        {"NVIDIA adapter completes its row; basic render dropped",
         {{"e", {engine("pid_9_luid_0x0_0x1_phys_0_engtype_3D", 20)}},
          {"v", {controller("Microsoft Basic Render Driver"), controller("RTX 3060")}}},
         {nvidia("nv0", "RTX 3060")},
         {"nv0"},
         {"RTX 3060"}},
        {"three adapters, two controllers",
         {{"e", {engine("pid_9_luid_1_phys_0_engtype_3D", 1), engine("pid_9_luid_2_phys_0_engtype_3D", 2), engine("pid_9_luid_3_phys_0_engtype_3D", 3)}},
          {"v", {controller("A"), controller("B")}}},
         {},
         {"1", "2", "3"},
         {"A", "B", "GPU"}},
        {"two cards of one name complete the first row twice",
         {{"e", {engine("pid_9_luid_1_phys_0_engtype_3D", 10), engine("pid_9_luid_2_phys_0_engtype_3D", 20)}},
          {"v", {controller("T4"), controller("T4")}}},
         {nvidia("nv0", "T4"), nvidia("nv1", "T4")},
         {"nv0", "nv1"},
         {"T4", "T4"}},
        {"no JSON from PowerShell", json(), {nvidia("nv0", "X")}, {"nv0"}, {"X"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto rows = c.rows;
        ProcessLoads loads;
        merge_windows_answer(c.answer, rows, loads, 1000);
        std::vector<std::string> ids, names;
        for (auto const& r : rows) {
            ids.push_back(r["id"]);
            names.push_back(r["name"]);
        }
        EXPECT_EQ(ids, c.want_ids);
        EXPECT_EQ(names, c.want_names);
    }

    std::vector<json> rows{nvidia("nv0", "RTX 3060")};
    ProcessLoads loads;
    merge_windows_answer({{"e", {engine("pid_9_luid_0x0_0x1_phys_0_engtype_VideoDecode", 20)}},
                          {"m", {{{"Name", "luid_0x0_0x1_phys_0"}, {"SharedUsage", 64}}}},
                          {"v", {controller("RTX 3060")}}},
                         rows, loads, 1000);
    EXPECT_EQ(rows[0], json::parse(R"({"id":"nv0","vendor":"nvidia","name":"RTX 3060","engines":{"VideoDecode":20.0},
        "shared_used":64.0,"shared_total":500.0})"));

    rows = {nvidia("nv0", "T4"), nvidia("nv1", "T4")};
    merge_windows_answer({{"e", {engine("pid_9_luid_1_phys_0_engtype_3D", 10), engine("pid_9_luid_2_phys_0_engtype_Copy", 20)}},
                          {"v", {controller("T4"), controller("T4")}}},
                         rows, loads, 1000);
    EXPECT_EQ(rows[0]["engines"], json::parse(R"({"Copy":20.0})"));  // the second adapter overwrote the first
    EXPECT_EQ(rows[1]["engines"], json::parse(R"({"3D":1.0})"));
    EXPECT_EQ(rows[1].contains("shared_used"), false);
}

TEST(GpuSnapshot, KeysInByteOrder) {
    auto snap = gpu_snapshot({}, {{"999", 1.0}, {"1000", 2.0}}, 1700000000);
    EXPECT_EQ(snap.dump(), R"({"gpus":[],"procs":{"1000":2.0,"999":1.0},"t":1700000000})");
    EXPECT_EQ(initial_gpu_snapshot().dump(), R"({"gpus":[],"procs":{}})");
}

}  // namespace
}  // namespace zelvo::system_monitor
