"""The system-monitor build in the sandbox: its panel page calls each of the
nine commands through the real access check, dispatcher and system.

usage (inside tests/e2e/sandbox.sh): system_monitor_e2e.py PATH/TO/zelvo-system-monitor
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import harness
import shell_e2e as se

SHELL = None
BUILD = "system-monitor"

# Runs each step in order and reports every answer at once; a step may poll
# until its answer is what the test waits for (the window list, the sampler).
PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>system monitor</title></head>
<body><h1>system monitor test panel</h1><pre id="out"></pre>
<script>
var P = %(params)s;
function core() { return window.__ZELVO_SHELL__.core; }
async function call(name, args) {
  try { var v = await core().invoke(name, args); return ["ok", v === undefined ? null : v]; }
  catch (e) { return ["err", String(e && e.message !== undefined ? e.message : e)]; }
}
function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
async function poll(name, args, done, ms) {
  var end = Date.now() + ms, got;
  do { got = await call(name, args); if (done(got)) break; await sleep(100); } while (Date.now() < end);
  return got;
}
async function run() {
  var out = {};
  var list = await call("sysmon_processes", {});
  if (list[0] === "ok") {
    // Only the rows the test looks at: the page's own process and the test's children.
    var keep = P.pids.concat([list[1].self]);
    out.processes = ["ok", {self: list[1].self, count: list[1].processes.length,
                            rows: list[1].processes.filter(function (r) { return keep.indexOf(r.pid) >= 0; })}];
  } else { out.processes = list; }
  out.priority = await call("sysmon_priority", {pid: P.nice_child, level: "below"});
  out.kill_refused = await call("sysmon_kill", {pid: list[1] && list[1].self});
  out.kill = await call("sysmon_kill", {pid: P.tree_root, tree: true});
  out.run = await call("sysmon_run", {cmd: "  touch " + P.marker + "  "});
  out.run_empty = await call("sysmon_run", {cmd: "   "});
  out.services = await call("sysmon_services", {});
  out.startup = await call("sysmon_startup", {});
  out.windows = await poll("sysmon_app_windows", {}, function (r) {
    return r[0] === "ok" && r[1].pids.indexOf(list[1].self) >= 0; }, 15000);
  out.snapshot_first = await call("sysmon_snapshot", {});
  await sleep(300);
  out.snapshot = await call("sysmon_snapshot", {});
  out.gpus_first = await call("sysmon_gpus", {});
  out.gpus = await poll("sysmon_gpus", {}, function (r) { return r[0] === "ok" && "t" in r[1]; }, 20000);
  document.getElementById("out").textContent = JSON.stringify(out.snapshot, null, 1);
  fetch("/report", {method: "POST", body: JSON.stringify({href: location.href, out: out})});
}
window.addEventListener("load", function () { setTimeout(run, 200); });
</script></body></html>
"""

UNITS = ("cron.service loaded active running Regular background program processing daemon\n"
         "nginx.service loaded failed failed A high performance web server\n")
UNIT_FILES = "cron.service enabled enabled\nnginx.service disabled enabled\n"
NVIDIA = "0, RTX 3060, 35, 1024, 12288, 54, 535.54, 00000000:01:00.0, 0, 5\n"
PMON = "# gpu pid type sm mem enc dec command\n    0   4120   G   12  3 0 0 Xorg\n"


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def fake_programs(root):
    """systemctl and nvidia-smi that print recorded output. nvidia-smi takes a
    while, so the first GPU call comes before the sampler's first pass; from
    the second pass on it hangs (its pid in smi-stuck), so the shell is closed
    while the sampler waits on it."""
    bin_dir = os.path.join(root, "bin")
    write(os.path.join(root, "units"), UNITS)
    write(os.path.join(root, "files"), UNIT_FILES)
    write(os.path.join(bin_dir, "systemctl"),
          "#!/bin/sh\ncase \"$1\" in list-units) cat '%s/units';; list-unit-files) cat '%s/files';; esac\n"
          % (root, root), 0o755)
    write(os.path.join(bin_dir, "nvidia-smi"),
          "#!/bin/sh\n"
          "n=$(cat '%(root)s/smi-runs' 2>/dev/null || echo 0); echo $((n + 1)) > '%(root)s/smi-runs'\n"
          "if [ \"$n\" -ge 2 ]; then echo $$ > '%(root)s/smi-stuck'; exec sleep 60; fi\n"
          "sleep 0.5\n"
          "case \"$1\" in pmon) printf '%(pmon)s';; *) printf '%(query)s';; esac\n"
          % {"root": root, "pmon": PMON, "query": NVIDIA}, 0o755)
    return bin_dir


def autostart(root):
    """A user entry that shadows a system one, a hidden one and a plain system one."""
    user = os.path.join(root, "config")
    system = os.path.join(root, "xdg")
    write(os.path.join(user, "autostart", "tray.desktop"), "[Desktop Entry]\nName=Tray\nExec=tray --user\n")
    write(os.path.join(system, "autostart", "tray.desktop"), "[Desktop Entry]\nName=Tray\nExec=tray --system\n")
    write(os.path.join(system, "autostart", "gone.desktop"), "[Desktop Entry]\nName=Gone\nExec=gone\nHidden=true\n")
    write(os.path.join(system, "autostart", "agent.desktop"), "[Desktop Entry]\nName=Agent\nExec=agent -d\n")
    return {"XDG_CONFIG_HOME": user, "XDG_CONFIG_DIRS": system}


def read(path):
    with open(path) as f:
        return f.read()


def nice_of(pid):
    stat = read("/proc/%d/stat" % pid)
    return int(stat[stat.rindex(")") + 2:].split()[16])


def gone(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except FileNotFoundError:
        return True
    return stat[stat.rindex(")") + 2] == "Z"


class SystemMonitorBuild(unittest.TestCase):
    def test_every_command_through_the_real_shell(self):
        root = tempfile.mkdtemp(prefix="sysmon-e2e-")
        env = autostart(root)
        env["PATH"] = fake_programs(root) + os.pathsep + os.environ["PATH"]
        marker = os.path.join(root, "ran")

        # A tree to end (a sleeper with a child) and a sleeper to reprioritise.
        tree = subprocess.Popen(["/bin/sh", "-c", "sleep 300 & exec sleep 300"])
        nice_child = subprocess.Popen(["sleep", "300"])
        try:
            harness.wait_until(lambda: read("/proc/%d/comm" % tree.pid).strip() == "sleep",
                               timeout=10, what="the tree's exec")
            children = [int(p) for p in read("/proc/%d/task/%d/children" % (tree.pid, tree.pid)).split()]
            self.assertEqual(len(children), 1)
            params = {"pids": [tree.pid, children[0], nice_child.pid], "tree_root": tree.pid,
                      "nice_child": nice_child.pid, "marker": marker}

            ctl = harness.Control()
            ctl.reset()
            se.prepare(ctl, PAGE % {"params": json.dumps(params)}, build=BUILD)
            with harness.Program([SHELL], extra_env=env) as app:
                report = se.reports(ctl, timeout=90)[0]
                harness.wait_until(lambda: se.main_windows(app.pid), timeout=30, what="the main window")
                harness.screenshot("system-monitor-panel")
                shell_pid = app.pid
                # The sampler's second pass waits on a tool that does not end:
                # closing the window still ends the shell within its bounded
                # wait, and cleanly.
                stuck = os.path.join(root, "smi-stuck")
                harness.wait_until(lambda: os.path.exists(stuck), timeout=15, what="the second pass")
                se.main_windows(app.pid)[0].close()
                self.assertEqual(app.wait(5), 0)
                self.assertNotIn("ERROR: AddressSanitizer", "\n".join(app.output("stderr")))
                stuck_pid = int(read(stuck))
                os.kill(stuck_pid, 9)
            out = report["out"]
            self.assertEqual(report["href"], se.panel_start(BUILD))
            self.check_processes(out, shell_pid, tree.pid, children[0], nice_child.pid)
            self.check_end_priority_run(out, tree, children[0], nice_child, marker)
            self.check_lists(out, shell_pid, env)
            self.check_snapshot(out)
            self.check_gpus(out)
        finally:
            for p in (tree, nice_child):
                p.kill()
                p.wait()
            shutil.rmtree(root, ignore_errors=True)

    def check_processes(self, out, shell_pid, root, child, sleeper):
        status, answer = out["processes"]
        self.assertEqual(status, "ok", answer)
        self.assertEqual(answer["self"], shell_pid)
        self.assertGreater(answer["count"], 3)
        rows = {r["pid"]: r for r in answer["rows"]}
        self.assertEqual(sorted(rows), sorted([shell_pid, root, child, sleeper]))
        me = rows[shell_pid]
        self.assertEqual(sorted(me), ["cmd", "cpu", "exe", "mem", "name", "pid", "ppid", "read", "run", "start",
                                      "status", "user", "vmem", "written"])
        self.assertEqual(me["exe"], os.path.realpath(SHELL))
        self.assertEqual(me["ppid"], os.getpid())
        self.assertGreater(me["mem"], 0)
        # Started before the shell, so read whole when the state was built.
        self.assertEqual(rows[sleeper]["cmd"], "sleep 300")
        self.assertEqual(rows[sleeper]["status"], "sleeping")
        self.assertEqual(rows[child]["ppid"], root)
        self.assertEqual(rows[root]["user"], rows[shell_pid]["user"])

    def check_end_priority_run(self, out, tree, child, nice_child, marker):
        self.assertEqual(out["priority"], ["ok", None])
        self.assertEqual(nice_of(nice_child.pid), 10)
        self.assertEqual(out["kill_refused"], ["err", "this process cannot be ended"])
        self.assertEqual(out["kill"], ["ok", {"asked": 2, "ended": 2}])
        self.assertEqual(tree.wait(10), -9)
        harness.wait_until(lambda: gone(child), timeout=10, what="the tree's child gone")
        self.assertEqual(out["run"], ["ok", None])
        harness.wait_until(lambda: os.path.exists(marker), timeout=10, what="the started program's file")
        self.assertEqual(out["run_empty"], ["err", "empty"])

    def check_lists(self, out, shell_pid, env):
        self.assertEqual(out["services"], ["ok", {"services": [
            {"DisplayName": "Regular background program processing daemon", "Name": "cron",
             "StartType": "Automatic", "Status": "Running"},
            {"DisplayName": "A high performance web server", "Name": "nginx", "StartType": "Manual",
             "Status": "Stopped"}]}])
        status, startup = out["startup"]
        self.assertEqual(status, "ok", startup)
        commands = sorted((i["Name"], i["Command"], i["Location"]) for i in startup["startup"])
        self.assertEqual(commands, [
            ("Agent", "agent -d", os.path.join(env["XDG_CONFIG_DIRS"], "autostart")),
            ("Tray", "tray --user", os.path.join(env["XDG_CONFIG_HOME"], "autostart"))])
        status, windows = out["windows"]
        self.assertEqual(status, "ok", windows)
        self.assertIn(shell_pid, windows["pids"])

    def check_snapshot(self, out):
        for key in ("snapshot_first", "snapshot"):
            self.assertEqual(out[key][0], "ok", out[key])
        snap = out["snapshot"][1]
        self.assertEqual(sorted(snap), ["cpu", "disks", "load", "memory", "networks", "os", "processes", "temps"])
        self.assertEqual(snap["cpu"]["logical"], os.cpu_count())
        self.assertEqual(len(snap["cpu"]["cores"]), os.cpu_count())
        memory = snap["memory"]
        self.assertEqual(memory["used"], memory["total"] - memory["available"])
        self.assertEqual(len(snap["load"]), 3)
        self.assertEqual(snap["os"]["kernel"], os.uname().release)
        self.assertEqual(snap["os"]["host"], os.uname().nodename)
        btime = int(next(l for l in read("/proc/stat").splitlines() if l.startswith("btime ")).split()[1])
        self.assertLessEqual(abs(snap["os"]["boot"] - btime), 2)
        names = {n["name"]: n for n in snap["networks"]}
        # The sandbox's own interfaces: loopback and its veth pair.
        self.assertTrue(names["lo"]["virtual"])
        self.assertGreater(snap["processes"], 3)
        self.assertGreater(len(snap["disks"]), 0)
        for disk in snap["disks"]:
            self.assertLessEqual(disk["free"], disk["total"])
            self.assertRegex(disk["kind"], r"^(HDD|SSD|Unknown\(-?\d+\))$")

    def check_gpus(self, out):
        self.assertEqual(out["gpus_first"], ["ok", {"gpus": [], "procs": {}}])
        status, gpus = out["gpus"]
        self.assertEqual(status, "ok", gpus)
        self.assertGreater(gpus["t"], 1700000000)
        self.assertEqual(gpus["procs"], {"4120": 12.0})
        nvidia = [g for g in gpus["gpus"] if g["vendor"] == "nvidia"]
        self.assertEqual(len(nvidia), 1)
        self.assertEqual(nvidia[0], {
            "id": "nv0", "vendor": "nvidia", "name": "RTX 3060", "util": 35.0,
            "engines": {"3D": 35.0, "VideoDecode": 5.0, "VideoEncode": 0.0},
            "ded_used": 1073741824.0, "ded_total": 12884901888.0, "temp": 54.0, "driver": "535.54",
            "location": "00000000:01:00.0"})


if __name__ == "__main__":
    SHELL = sys.argv.pop(1)
    unittest.main(verbosity=2)
