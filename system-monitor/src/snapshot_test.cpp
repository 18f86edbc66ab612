/*
 * Checks the snapshot's JSON parts and the Windows rules on made-up figures, without asking the
 * system for anything. Whole objects are compared with parsed JSON, so an extra or missing key
 * fails as well as a wrong value. The limits get cases of their own: no elapsed time, counters
 * that went back, more free than total, and absent values that must come out as null.
 */
#include "system-monitor/src/snapshot.h"

#include <gtest/gtest.h>

namespace zelvo::system_monitor {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The sent bytes are the same before and now, so the tx rate must be 0 whatever the span.
NetworkInterface counters(std::uint64_t rx_before, std::uint64_t rx_now, std::uint64_t tx = 0) {
    NetworkInterface n;
    n.before.rx = rx_before;
    n.now.rx = rx_now;
    n.before.tx = n.now.tx = tx;
    return n;
}

TEST(Snapshot, InterfaceRatesOverTheElapsedTime) {
    // 1000 bytes over 0.5 s make 2000. The 10us and 0ms spans are both raised to 0.001 s, so 3
    // bytes make 3000. 10 bytes over 3 s are 3.33 and come out as 3.
    struct {
        char const* name;
        NetworkInterface n;
        std::chrono::steady_clock::duration between;
        std::uint64_t want_rx;
    } const cases[] = {
        {"1000 bytes in 500 ms", counters(5000, 6000), 500ms, 2000},
        {"under a millisecond counts as one", counters(0, 3), 10us, 3000},
        {"no time at all", counters(0, 3), 0ms, 3000},
        {"counter reset", counters(900000, 10), 1s, 0},
        {"fraction dropped", counters(0, 10), 3s, 3},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The span goes through elapsed_seconds first, so the two functions are tested as a pair.
        auto rows = interface_rows({{"eth0", c.n}}, elapsed_seconds(c.between));
        EXPECT_EQ(rows[0]["rx_per_s"], c.want_rx);
        EXPECT_EQ(rows[0]["tx_per_s"], 0u);
        EXPECT_EQ(rows[0]["rx_total"], c.n.now.rx);
    }
    // 10^12 bytes in a millisecond are 10^15 per second, far beyond 32 bits and still exact in a
    // double.
    EXPECT_EQ(interface_rows({{"eth0", counters(0, 1'000'000'000'000)}}, 0.001)[0]["rx_per_s"], 1'000'000'000'000'000u);
}

TEST(Snapshot, VirtualInterfaces) {
    // "VETHERNET" shows that the prefix depends on case while "LOOPBACK" does not. "lo" and
    // "docker0" match no name rule and are virtual by the system's word alone.
    struct {
        char const* name;
        bool system_says;
        bool want;
    } const cases[] = {
        {"vEthernet (Default Switch)", false, true}, {"Loopback Pseudo-Interface 1", false, true},
        {"VETHERNET", false, false},                 {"my LOOPBACK", false, true},
        {"eth0", false, false},                      {"lo", true, true},
        {"docker0", true, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkInterface n;
        n.is_virtual = c.system_says;
        EXPECT_EQ(interface_rows({{c.name, n}}, 1)[0]["virtual"], c.want);
    }
    // An interface with no figures still has all its keys, with zeros.
    EXPECT_EQ(interface_rows({{"a", {}}}, 1)[0],
              json::parse(R"({"name":"a","rx_per_s":0,"rx_total":0,"tx_per_s":0,"tx_total":0,"virtual":false})"));
}

TEST(Snapshot, CpuObject) {
    SystemPicture p;
    // An empty picture must neither divide by the number of CPUs nor read a first one.
    EXPECT_EQ(cpu_object(p), json::parse(R"({"brand":"","cores":[],"logical":0,"mhz":0,"physical":null,"usage":0.0})"));
    p.whole.usage = 12.5f;
    // The clocks add up to an odd number, so the mean of 2500.5 also shows that the half is
    // dropped.
    p.cpus = {{50.0f, 2000, "Test CPU"}, {0.1f, 3001, "Test CPU"}};
    p.physical_cores = 1;
    auto const cpu = cpu_object(p);
    EXPECT_EQ(cpu["mhz"], 2500u);  // the mean when the whole machine reads 0
    EXPECT_EQ(cpu["brand"], "Test CPU");
    EXPECT_EQ(cpu["logical"], 2u);
    EXPECT_EQ(cpu["physical"], 1u);
    // Widened from the float, 0.1f is not the double 0.1, so the expected value takes the same
    // step.
    EXPECT_EQ(cpu["cores"][1]["usage"], double(0.1f));
    // A clock given for the whole machine takes the place of the mean.
    p.whole.mhz = 1234;
    EXPECT_EQ(cpu_object(p)["mhz"], 1234u);
}

TEST(Snapshot, MemoryUsedNeverBelowZero) {
    EXPECT_EQ(memory_object({100, 30, 8, 2}),
              json::parse(R"({"available":30,"swap_total":8,"swap_used":2,"total":100,"used":70})"));
    // 130 available of 100 must give 0 and not a wrapped unsigned number.
    EXPECT_EQ(memory_object({100, 130, 0, 0})["used"], 0u);
}

TEST(Snapshot, DisksSensorsAndSystem) {
    EXPECT_EQ(disk_rows({{"/dev/sda1", "/", "ext4", "HDD", 100, 40, false}}),
              json::parse(R"([{"free":40,"fs":"ext4","kind":"HDD","mount":"/","name":"/dev/sda1","removable":false,"total":100}])"));
    // Free space never exceeds the size, so the used space never goes below 0.
    EXPECT_EQ(disk_rows({{"fuse", "/mnt/x", "fuse.sshfs", "Unknown(-1)", 100, 140, true}})[0]["free"], 100u);
    // Each sensor lacks one of its two figures, so each key is seen both as a number and as null.
    EXPECT_EQ(sensor_rows({{"x86_pkg_temp", 47.5f, std::nullopt}, {"acpitz", std::nullopt, 105.0f}}),
              json::parse(R"([{"c":47.5,"critical":null,"label":"x86_pkg_temp"},{"c":null,"critical":105.0,"label":"acpitz"}])"));
    // The members left out here are empty optionals, which is where the nulls come from.
    OsFacts f{.name = "Debian GNU/Linux", .version = "12", .uptime = 90, .boot = 1700000000};
    EXPECT_EQ(os_object(f), json::parse(R"({"arch":null,"boot":1700000000,"host":null,"kernel":null,
        "long":null,"name":"Debian GNU/Linux","uptime":90,"version":"12"})"));
}

TEST(Snapshot, WindowsVersionRule) {
    // 22000 is the first build that turns the major version into 11, even though the value still
    // says 10. "22631a" is not a number, so it changes nothing yet is shown as it stands. The last
    // case gets version 11 but keeps its product name, which has no space after the 10.
    struct {
        char const* name;
        std::optional<std::string> build;
        std::optional<std::uint32_t> major;
        std::optional<std::string> product;
        char const* version;
        std::optional<std::string> long_name;
    } const cases[] = {
        {"Windows 10", "19045", 10, "Windows 10 Pro", "10 (19045)", "Windows 10 Pro"},
        {"Windows 11 under the old name", "22631", 10, "Windows 10 Pro", "11 (22631)", "Windows 11 Pro"},
        {"first build of 11", "22000", 10, "Windows 10 Home", "11 (22000)", "Windows 11 Home"},
        {"no build number", std::nullopt, 10, "Windows 10 Pro", "10 ()", "Windows 10 Pro"},
        {"nothing readable", std::nullopt, std::nullopt, std::nullopt, "0 ()", std::nullopt},
        {"build not a number", "22631a", 10, "Windows 10 Pro", "10 (22631a)", "Windows 10 Pro"},
        {"no trailing space after 10", "22631", 10, "Windows 10", "11 (22631)", "Windows 10"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = windows_version(c.build, c.major, c.product);
        EXPECT_EQ(v.version, c.version);
        EXPECT_EQ(v.long_name, c.long_name);
        // The build text is passed on as the kernel, absent or not a number included.
        EXPECT_EQ(v.kernel, c.build);
    }
}

TEST(Snapshot, WindowsArchitectureAndSwap) {
    // 4, 8 and 11 are gaps between known codes and must give none, as must 0xFFFF. 5 and 13 share
    // a name, and so do 10 and 14.
    std::pair<unsigned, std::optional<std::string>> const names[] = {
        {0, "x86"},   {1, "mips"},     {2, "alpha"}, {3, "powerpc"}, {4, std::nullopt}, {5, "arm"},
        {6, "ia64"},  {7, "alpha64"},  {8, std::nullopt}, {9, "x86_64"}, {10, "ia32"}, {11, std::nullopt},
        {12, "arm64"}, {13, "arm"},    {14, "ia32"}, {0xFFFF, std::nullopt},
    };
    for (auto const& [code, name] : names)
        EXPECT_EQ(windows_architecture(code), name) << code;

    // 4 GiB of RAM in 4 KiB pages, a commit limit of 6 GiB and 5 GiB committed.
    auto swap = windows_swap(4096, 1572864, 1310720, 1048576);
    // 1572864 - 1048576 pages of 4096 bytes are the 2 GiB of swap, and 1310720 - 1048576 the 1 GiB
    // in use.
    EXPECT_EQ(swap.total, 2147483648u);
    EXPECT_EQ(swap.used, 1073741824u);
    // Less committed than there is RAM: no swap in use, not a wrapped number.
    swap = windows_swap(4096, 1048576, 524288, 1048576);
    // A commit limit equal to the RAM leaves nothing beyond it, so the total is 0 too.
    EXPECT_EQ(swap.total, 0u);
    EXPECT_EQ(swap.used, 0u);
}

}  // namespace
}  // namespace zelvo::system_monitor
