#include "system-monitor/src/linux/drm.h"

#include <gtest/gtest.h>

#include "tests/kit/kit.h"

namespace zelvo::system_monitor {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(DrmAdapters, CardsNotListedByTheNvidiaTool) {
    test::TempDir dir;
    ProcFolders folders{dir / "proc", dir / "sys", 100, 4096};
    auto card = [&](std::string const& name, std::string const& slot, std::string const& vendor,
                    std::string const& driver) {
        auto const dev = dir / "sys/devices/pci0000:00" / slot;
        test::write_file(dev / "vendor", vendor + "\n");
        test::write_file(dev / "device", "0x73bf\n");
        fs::create_directories(dir / "sys/bus/pci/drivers" / driver);
        fs::create_symlink(dir / "sys/bus/pci/drivers" / driver, dev / "driver");
        fs::create_directories(dir / "sys/class/drm" / name);
        fs::create_symlink(dev, dir / "sys/class/drm" / name / "device");
        return dev;
    };
    auto const amd = card("card1", "0000:03:00.0", "0x1002", "amdgpu");
    test::write_file(amd / "gpu_busy_percent", "42\n");
    test::write_file(amd / "mem_info_vram_used", "1048576\n");
    test::write_file(amd / "mem_info_vram_total", "8589934592\n");
    test::write_file(amd / "mem_info_gtt_used", "4096\n");
    test::write_file(amd / "hwmon/hwmon3/temp1_input", "51000\n");
    card("card0", "0000:01:00.0", "0x10de", "nvidia");  // the NVIDIA tool lists it already
    card("card10", "0000:00:02.0", "0x8086", "i915");
    fs::create_directories(dir / "sys/class/drm/card1-DP-1");
    fs::create_directories(dir / "sys/class/drm/renderD128");

    std::vector<json> rows{{{"id", "nv0"}, {"vendor", "nvidia"}, {"location", "00000000:01:00.0"}}};
    add_drm_adapters(rows, folders, 1000);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], json::parse(R"({"id":"0000:03:00.0","vendor":"drm","name":"AMD GPU 0x73bf","util":42.0,
        "engines":{"3D":42.0},"ded_used":1048576.0,"ded_total":8589934592.0,"shared_used":4096.0,"shared_total":500.0,
        "temp":51.0,"driver":"amdgpu","driver_date":null,"location":"0000:03:00.0"})"));
    EXPECT_EQ(rows[2]["name"], "Intel GPU 0x73bf");
    EXPECT_EQ(rows[2]["engines"], json::object());
    EXPECT_EQ(rows[2]["temp"], nullptr);
    EXPECT_EQ(rows[2]["driver"], "i915");
}

}  // namespace
}  // namespace zelvo::system_monitor
