/*
 * Runs the readers declared in machine.h over small proc and sys trees written to a temporary
 * folder, so nearly all expected figures are independent of the host. The Machine fixture owns
 * such a tree together with the ProcFolders that point into it, and a test writes the files it
 * needs before calling a reader. Pure parsers get their text directly. Links stand where sysfs has
 * links, because device numbers and interface names are resolved through them.
 */
#include "system-monitor/src/linux/machine.h"

#include <gtest/gtest.h>

#include "tests/kit/kit.h"

namespace zelvo::system_monitor {
namespace {

namespace fs = std::filesystem;

TEST(Mountinfo, Lines) {
    // Two optional fields, shared:1 and master:2, stand before the lone dash here, and none in the
    // next line. The file system and source must therefore be found from the dash, not by a fixed
    // position.
    auto m = parse_mountinfo_line("36 35 8:2 / /media/my\\040disk rw,noatime shared:1 master:2 - ext4 /dev/sdb2 rw");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->major, 8u);
    EXPECT_EQ(m->minor, 2u);
    EXPECT_EQ(m->mount, "/media/my disk");
    EXPECT_EQ(m->fs, "ext4");
    EXPECT_EQ(m->source, "/dev/sdb2");
    auto none = parse_mountinfo_line("22 1 0:21 / /proc rw - proc proc rw");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->source, "proc");
    EXPECT_FALSE(parse_mountinfo_line("22 1 0:21 / /proc rw proc proc rw"));  // no separator
    // The device field must be two numbers joined by a colon, so "x" rejects the whole line.
    EXPECT_FALSE(parse_mountinfo_line("22 1 x / /a rw - ext4 /dev/a rw"));
}

// Temporary tree posing as one machine. The order of members matters: `folders` is built from
// `dir`, so `dir` has to be declared first.
struct Machine {
    test::TempDir dir;
    ProcFolders folders{dir / "proc", dir / "sys", 100, 4096};

    // A disk under sys/devices with a /sys/dev/block link for `dev`.
    void block(std::string const& dev, std::string const& disk_dir, bool partition, std::string const& rotational,
               bool removable = false) {
        auto const disk = dir / "sys/devices" / disk_dir;
        // A partition is a folder inside its disk's folder, such as sda/sda1. The queue and
        // removable files are written at the disk, so a reader starting at the partition has to
        // climb one level to find them.
        auto const node = partition ? disk / (disk_dir + "1") : disk;
        if (partition)
            test::write_file(node / "partition", "1\n");
        // An empty `rotational` leaves the file out, which is how the test sets up a disk of
        // unknown kind.
        if (!rotational.empty())
            test::write_file(disk / "queue/rotational", rotational + "\n");
        test::write_file(disk / "removable", removable ? "1\n" : "0\n");
        fs::create_directories(dir / "sys/dev/block");
        fs::create_symlink(node, dir / "sys/dev/block" / dev);
    }
};

// Nine mounts go in and five volumes are expected. The proc, tmpfs and squashfs loop mounts drop
// out, and the second mount on /home adds no entry. 9:9 has no link under sys/dev/block, yet its
// volume stays listed with an unknown kind.
TEST(Disks, BlockVolumesWithTheirDisksFlags) {
    Machine m;
    m.block("8:1", "sda", true, "1");
    m.block("259:1", "nvme0n1", true, "0");
    m.block("253:0", "dm-0", false, "0");
    m.block("8:17", "sdb", true, "", true);
    test::write_file(m.dir / "proc/self/mountinfo",
                     "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                     "21 20 0:5 / /proc rw - proc proc rw\n"
                     "22 20 0:30 / /tmp rw - tmpfs tmpfs rw\n"
                     "23 20 259:1 / /home rw - btrfs /dev/nvme0n1p1 rw\n"
                     "24 20 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
                     "25 20 253:0 / /srv rw - xfs /dev/mapper/vg-srv rw\n"
                     "26 20 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
                     "27 20 9:9 / /mnt/odd rw - ext4 /dev/md9 rw\n"
                     "28 23 259:1 / /home rw - btrfs /dev/nvme0n1p1 rw,subvol=/b\n");
    // The injected reader replaces statvfs, since these mount points need not exist on the host.
    // Failing for /srv shows that such a volume is kept with zero sizes.
    auto const disks = read_disks(m.folders, [](fs::path const& p) -> std::optional<Space> {
        if (p == "/srv")
            return std::nullopt;
        return Space{1000, p == "/" ? 400u : 10u};
    });
    struct Want {
        char const* name;
        char const* mount;
        char const* fs;
        char const* kind;
        std::uint64_t total, free;
        bool removable;
    } const want[] = {
        {"/dev/sda1", "/", "ext4", "HDD", 1000, 400, false},
        {"/dev/nvme0n1p1", "/home", "btrfs", "SSD", 1000, 10, false},
        {"/dev/mapper/vg-srv", "/srv", "xfs", "SSD", 0, 0, false},
        {"/dev/sdb1", "/media/usb", "vfat", "Unknown(-1)", 1000, 10, true},
        {"/dev/md9", "/mnt/odd", "ext4", "Unknown(-1)", 1000, 10, false},
    };
    // An assertion that stops the test, because the loop below indexes `want` by the size of
    // `disks`.
    ASSERT_EQ(disks.size(), std::size(want));
    for (std::size_t i = 0; i < disks.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(disks[i].name, want[i].name);
        EXPECT_EQ(disks[i].mount, want[i].mount);
        EXPECT_EQ(disks[i].fs, want[i].fs);
        EXPECT_EQ(disks[i].kind, want[i].kind);
        EXPECT_EQ(disks[i].total, want[i].total);
        EXPECT_EQ(disks[i].free, want[i].free);
        EXPECT_EQ(disks[i].removable, want[i].removable);
    }
}

TEST(Interfaces, CountersAndTheVirtualClass) {
    Machine m;
    auto add = [&](std::string const& where, std::string const& name, int rx) {
        // The real folder lies under sys/devices and class/net holds a link to it. The link's
        // target is what sets lo and veth1, under virtual/net, apart from eth0 under a PCI path.
        auto const dev = m.dir / "sys/devices" / where / name;
        test::write_file(dev / "statistics/rx_bytes", std::to_string(rx) + "\n");
        test::write_file(dev / "statistics/tx_bytes", "7\n");
        test::write_file(dev / "statistics/rx_errors", "2\n");
        fs::create_directories(m.dir / "sys/class/net");
        fs::create_symlink(dev, m.dir / "sys/class/net" / name);
    };
    add("virtual/net", "lo", 100);
    add("pci0000:00/0000:00:1f.6/net", "eth0", 5000);
    add("virtual/net", "veth1", 1);
    test::write_file(m.dir / "sys/class/net/bonding_masters", "\n");  // not an interface

    auto table = read_interfaces(m.folders);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_TRUE(table.at("lo").is_virtual);
    EXPECT_FALSE(table.at("eth0").is_virtual);
    EXPECT_EQ(table.at("eth0").now.rx, 5000u);
    // The first reading fills both sets of counters with the same totals, so a difference taken
    // right away is 0 rather than 5000.
    EXPECT_EQ(table.at("eth0").before.rx, 5000u);
    EXPECT_EQ(table.at("eth0").now.rx_errors, 2u);

    test::write_file(m.dir / "sys/devices/pci0000:00/0000:00:1f.6/net/eth0/statistics/rx_bytes", "6000\n");
    // The link in class/net stays behind and now dangles, so the counters of veth1 can no longer
    // be read.
    fs::remove_all(m.dir / "sys/devices/virtual/net/veth1");
    refresh_interfaces(table, m.folders);
    EXPECT_EQ(table.at("eth0").before.rx, 5000u);
    EXPECT_EQ(table.at("eth0").now.rx, 6000u);
    // Gone meanwhile: keeps what it had.
    EXPECT_EQ(table.at("veth1").now.rx, 1u);
    EXPECT_EQ(table.at("veth1").before.rx, 1u);
}

}  // namespace
}  // namespace zelvo::system_monitor

namespace zelvo::system_monitor {
namespace {

// Zone 10 is created before zone 9 and also sorts before it as text, yet zone 9 is expected first:
// the order is numeric.
TEST(Sensors, ThermalZonesInOrder) {
    Machine m;
    auto zone = [&](std::string const& name, std::string const& type, std::string const& temp) {
        auto const z = m.dir / "sys/class/thermal" / name;
        test::write_file(z / "type", type + "\n");
        // A zone without a temp file is still listed, with no temperature.
        if (!temp.empty())
            test::write_file(z / "temp", temp + "\n");
        return z;
    };
    auto const pkg = zone("thermal_zone10", "x86_pkg_temp", "47500");
    // Trip point 0 is passive, so the expected limit of 105 shows that the type is matched rather
    // than the first point taken.
    test::write_file(pkg / "trip_point_0_type", "passive\n");
    test::write_file(pkg / "trip_point_0_temp", "95000\n");
    test::write_file(pkg / "trip_point_1_type", "critical\n");
    test::write_file(pkg / "trip_point_1_temp", "105000\n");
    zone("thermal_zone9", "acpitz", "");
    zone("cooling_device0", "Processor", "0");
    auto const sensors = read_sensors(m.folders);
    ASSERT_EQ(sensors.size(), 2u);
    EXPECT_EQ(sensors[0].label, "acpitz");
    EXPECT_EQ(sensors[0].celsius, std::nullopt);
    EXPECT_EQ(sensors[1].label, "x86_pkg_temp");
    // The kernel reports thousandths of a degree: 47500 is 47.5.
    EXPECT_EQ(sensors[1].celsius, 47.5f);
    EXPECT_EQ(sensors[1].critical, 105.0f);
    EXPECT_TRUE(read_sensors(ProcFolders{m.dir / "none", m.dir / "none", 100, 4096}).empty());
}

TEST(MachineFacts, LoadReleaseCoresAndUptime) {
    Machine m;
    test::write_file(m.dir / "proc/loadavg", "0.52 1.25 2.00 3/812 41234\n");
    EXPECT_EQ(read_load(m.folders), (std::array<double, 3>{0.52, 1.25, 2.0}));
    EXPECT_EQ(read_load(ProcFolders{m.dir / "none", m.dir.path(), 100, 4096}), (std::array<double, 3>{0, 0, 0}));

    // Covers double quotes, single quotes, no quotes, a comment line and escaped quotes inside a
    // value.
    test::write_file(m.dir / "os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME='Debian GNU/Linux'\n"
                                           "VERSION_ID=\"12\"\n# comment\nID=debian\nQUOTED=\"a \\\"b\\\"\"\n");
    auto rel = parse_os_release(test::read_file(m.dir / "os-release"));
    EXPECT_EQ(rel["NAME"], "Debian GNU/Linux");
    EXPECT_EQ(rel["ID"], "debian");
    EXPECT_EQ(rel["QUOTED"], "a \"b\"");

    test::write_file(m.dir / "proc/uptime", "3600.99 100.0\n");
    auto facts = read_os_facts(m.folders, m.dir / "os-release", 1700003600);
    EXPECT_EQ(facts.name, "Debian GNU/Linux");
    EXPECT_EQ(facts.version, "12");
    EXPECT_EQ(facts.long_name, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(facts.uptime, 3600u);
    // 1700003600 less the 3600 whole seconds of uptime gives 1700000000.
    EXPECT_EQ(facts.boot, 1700000000u);
    // The kernel text comes from the running host, so its presence is all that can be checked.
    EXPECT_TRUE(facts.kernel);
    // Without a release file the name falls back to "Linux" and the long name stays empty.
    auto bare = read_os_facts(m.folders, m.dir / "none", 10);
    EXPECT_EQ(bare.name, "Linux");
    EXPECT_EQ(bare.long_name, std::nullopt);
    EXPECT_EQ(bare.boot, 0u);  // a clock behind the uptime

    // The four processors give the pairs (0,0), (0,0), (0,1) and (1,0). Core id 0 occurs in both
    // packages, so counting core ids alone would give 2 instead of 3.
    EXPECT_EQ(parse_physical_cores("processor\t: 0\nphysical id\t: 0\ncore id\t\t: 0\n\nprocessor\t: 1\n"
                                   "physical id\t: 0\ncore id\t\t: 0\n\nprocessor\t: 2\nphysical id\t: 0\n"
                                   "core id\t\t: 1\n\nprocessor\t: 3\nphysical id\t: 1\ncore id\t\t: 0\n"),
              3u);
    EXPECT_EQ(parse_physical_cores("processor\t: 0\nmodel name\t: emulated\n"), std::nullopt);
}

}  // namespace
}  // namespace zelvo::system_monitor
