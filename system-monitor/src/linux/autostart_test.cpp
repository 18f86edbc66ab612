#include "system-monitor/src/linux/autostart.h"

#include <gtest/gtest.h>

#include "tests/kit/kit.h"

namespace zelvo::system_monitor {
namespace {

using nlohmann::json;

TEST(DesktopEntry, OnlyItsOwnGroup) {
    auto e = parse_desktop_entry("# comment\n[Desktop Entry]\nType=Application\nName=Sync Tool\nName[de]=Abgleich\n"
                                 "Exec=sync-tool --tray\\sicon\nHidden = true\n[Desktop Action New]\nName=Other\n"
                                 "Exec=other\n");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, "Sync Tool");
    EXPECT_EQ(e->exec, "sync-tool --tray icon");
    EXPECT_TRUE(e->hidden);
    EXPECT_FALSE(parse_desktop_entry("Name=x\nExec=y\n"));
    auto bare = parse_desktop_entry("[Desktop Entry]\nHidden=True\n");  // values are case-sensitive
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->name, std::nullopt);
    EXPECT_FALSE(bare->hidden);
}

TEST(Autostart, UserEntriesShadowSystemOnes) {
    test::TempDir dir;
    auto const user = dir / "home/.config/autostart";
    auto const sys1 = dir / "etc/xdg/autostart";
    auto const sys2 = dir / "usr/etc/xdg/autostart";
    test::write_file(user / "sync.desktop", "[Desktop Entry]\nName=Sync (mine)\nExec=sync --mine\n");
    test::write_file(sys1 / "sync.desktop", "[Desktop Entry]\nName=Sync\nExec=sync\n");
    test::write_file(user / "blocked.desktop", "[Desktop Entry]\nName=Blocked\nHidden=true\n");
    test::write_file(sys1 / "blocked.desktop", "[Desktop Entry]\nName=Blocked\nExec=blocked-daemon\n");
    test::write_file(sys1 / "agent.desktop", "[Desktop Entry]\nExec=agent\n");
    test::write_file(sys2 / "agent.desktop", "[Desktop Entry]\nName=Agent (less important)\nExec=agent2\n");
    test::write_file(sys2 / "tray.desktop", "[Desktop Entry]\nName=Tray\nExec=tray\n");
    test::write_file(sys2 / "notes.txt", "[Desktop Entry]\nName=Not an entry\n");
    test::write_file(sys2 / "broken.desktop", "no group at all\n");

    AutostartFolders const folders{user, {sys1, sys2, dir / "missing"}, "ann"};
    json const want = json::array({
        {{"Name", "agent"}, {"Command", "agent"}, {"Location", sys1.string()}, {"User", "All Users"}},
        {{"Name", "Sync (mine)"}, {"Command", "sync --mine"}, {"Location", user.string()}, {"User", "ann"}},
        {{"Name", "Tray"}, {"Command", "tray"}, {"Location", sys2.string()}, {"User", "All Users"}},
    });
    EXPECT_EQ(startup_items(folders), want);
    EXPECT_EQ(startup_items({dir / "none", {}, "ann"}), json::array());
}

// Sets a variable for the life of the object.
struct Env {
    char const* name;
    std::optional<std::string> old;
    Env(char const* n, char const* value) : name(n) {
        if (char const* v = std::getenv(n))
            old = v;
        value ? setenv(n, value, 1) : unsetenv(n);
    }
    ~Env() { old ? setenv(name, old->c_str(), 1) : unsetenv(name); }
};

TEST(Autostart, FoldersFromTheEnvironment) {
    Env home("HOME", "/home/ann"), config("XDG_CONFIG_HOME", "/x/config"), dirs("XDG_CONFIG_DIRS", "/a:/b::");
    auto f = autostart_folders();
    EXPECT_EQ(f.user, "/x/config/autostart");
    EXPECT_EQ(f.system, (std::vector<std::filesystem::path>{"/a/autostart", "/b/autostart"}));
    unsetenv("XDG_CONFIG_DIRS");
    setenv("XDG_CONFIG_HOME", "", 1);
    f = autostart_folders();
    EXPECT_EQ(f.user, "/home/ann/.config/autostart");
    EXPECT_EQ(f.system, (std::vector<std::filesystem::path>{"/etc/xdg/autostart"}));
}

}  // namespace
}  // namespace zelvo::system_monitor
