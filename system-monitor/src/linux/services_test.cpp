#include "system-monitor/src/linux/services.h"

#include <gtest/gtest.h>

#include "tests/kit/kit.h"

namespace zelvo::system_monitor {
namespace {

using nlohmann::json;

// Recorded from systemd 252 (list-units --all --plain --no-legend), trimmed.
constexpr char kUnits[] =
    "cron.service                 loaded    active   running CRON daemon - regular background program processing daemon\n"
    "dbus.service                 loaded    active   running D-Bus System Message Bus\n"
    "getty@tty1.service           loaded    active   running Getty on tty1\n"
    "\xE2\x97\x8F nginx.service   loaded    failed   failed  A high performance web server\n"
    "networking.service           loaded    active   exited  Raise network interfaces\n"
    "plymouth-quit.service        not-found inactive dead    plymouth-quit.service\n"
    "systemd-fsck@dev.service     loaded    activating start  File System Check on /dev\n"
    "user@1000.service            loaded    deactivating stop-sigterm User Manager for UID 1000\n"
    "ssh.socket                   loaded    active   listening OpenBSD Secure Shell server socket\n";

// Chosen to cover each way of merging: rsync exists only here, user@1000 has no entry, and
// getty@tty1 is reachable only through "getty@.service".
constexpr char kFiles[] =
    "cron.service                 enabled  enabled\n"
    "dbus.service                 static   -\n"
    "getty@.service               enabled  enabled\n"
    "nginx.service                disabled enabled\n"
    "networking.service           enabled-runtime enabled\n"
    "rsync.service                masked   enabled\n"
    "systemd-fsck@.service        static   -\n"
    "ssh.socket                   enabled  enabled\n";

// Builds one expected entry with the four keys that service_list writes.
json row(char const* name, char const* display, char const* status, char const* start) {
    return {{"Name", name}, {"DisplayName", display}, {"Status", status}, {"StartType", start}};
}

TEST(Services, FromRecordedSystemctlOutput) {
    auto units = parse_list_units(kUnits);
    // Eight of nine lines remain. The unit marked not-found is still among them, because
    // service_list drops it and not the parser.
    ASSERT_EQ(units.size(), 8u);  // the socket is no service
    // The marker in front of this line must be skipped and not taken for the unit.
    EXPECT_EQ(units[3].unit, "nginx.service");
    EXPECT_EQ(units[3].active, "failed");
    EXPECT_EQ(units[0].description, "CRON daemon - regular background program processing daemon");

    json const want = json::array({
        row("cron", "CRON daemon - regular background program processing daemon", "Running", "Automatic"),
        row("dbus", "D-Bus System Message Bus", "Running", "Manual"),
        row("getty@tty1", "Getty on tty1", "Running", "Automatic"),  // enabled through its template
        row("networking", "Raise network interfaces", "Running", "Automatic"),
        row("nginx", "A high performance web server", "Stopped", "Manual"),
        row("rsync", "rsync", "Stopped", "Disabled"),  // installed, not loaded; masked
        row("systemd-fsck@dev", "File System Check on /dev", "StartPending", "Manual"),
        row("user@1000", "User Manager for UID 1000", "StopPending", "Manual"),
    });
    // Again eight entries, but not the same eight: plymouth-quit is gone and rsync has come in
    // from the files. Order matters in the comparison and follows the unit name.
    EXPECT_EQ(service_list(units, parse_unit_files(kFiles)), want);
}

TEST(Services, ThroughSystemctl) {
    test::TempDir dir;
    test::write_file(dir / "units", kUnits);
    test::write_file(dir / "files", kFiles);
    // Answers by its first argument, so each listing must be asked for with its subcommand first.
    test::FakeProgram systemctl(
        "systemctl", {.script = "case \"$1\" in list-units) cat '" + (dir / "units").string() + "';; list-unit-files) cat '" +
                                (dir / "files").string() + "';; esac"});
    auto got = read_services();
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[0], row("cron", "CRON daemon - regular background program processing daemon", "Running", "Automatic"));
    ASSERT_EQ(systemctl.calls().size(), 2u);
    // The parser depends on these options: without --no-legend, for instance, headings and a
    // summary would be mixed in.
    EXPECT_EQ(systemctl.calls()[0],
              (std::vector<std::string>{"list-units", "--type=service", "--all", "--plain", "--no-legend", "--no-pager"}));
    EXPECT_EQ(systemctl.calls()[1].at(0), "list-unit-files");

    // Not booted with systemd: systemctl says so and fails.
    systemctl.set({.stderr_text = "System has not been booted with systemd as init system (PID 1). Can't operate.\n",
                   .exit_code = 1});
    // A failing systemctl gives an empty array, not an error or null.
    EXPECT_EQ(read_services(), json::array());
}

TEST(Services, NoSystemctl) {
    test::TempDir empty;
    std::string const old = std::getenv("PATH");
    // An empty folder as the whole PATH hides any real systemctl; the old value is put back for
    // the tests that follow.
    setenv("PATH", empty.path().c_str(), 1);
    EXPECT_EQ(read_services(), json::array());
    setenv("PATH", old.c_str(), 1);
}

}  // namespace
}  // namespace zelvo::system_monitor
