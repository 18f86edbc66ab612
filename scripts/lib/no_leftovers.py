#!/usr/bin/env python3
"""no_leftovers.py [--grace SECONDS] COMMAND [ARGS...]

Runs COMMAND as a child subreaper, so that every process it starts comes back
to us when its own parent is gone, however detached it was (setsid, a double
fork). When COMMAND has ended, what is still running after the grace
(default 5 s) is named on standard error and killed, and the exit code is 1,
or COMMAND's own when that already failed.
"""

import ctypes
import os
import signal
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def say(text):
    print(f"no_leftovers: {text}", file=sys.stderr, flush=True)


def become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def parent_of(pid):
    """The parent of a running process; None for a zombie or one gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read()
    except OSError:
        return None
    # The name in parentheses may hold spaces and parentheses itself.
    fields = stat[stat.rindex(b")") + 2:].split()
    return None if fields[0] == b"Z" else int(fields[1])


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            words = f.read().rstrip(b"\0").split(b"\0")
    except OSError:
        return "?"
    text = " ".join(w.decode(errors="replace") for w in words if w) or "?"
    return text if len(text) <= 300 else text[:300] + "..."


def descendants(root):
    """(pid, parent) of every process below root, parents first."""
    children = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            parent = parent_of(int(name))
            if parent is not None:
                children.setdefault(parent, []).append(int(name))
    found, queue = [], [root]
    while queue:
        parent = queue.pop(0)
        for pid in sorted(children.get(parent, [])):
            found.append((pid, parent))
            queue.append(pid)
    return found


def reap_ended():
    """Reaps what has ended; False once we have no child left at all."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return False
        if pid == 0:
            return True


def main(argv):
    grace = 5.0
    if len(argv) >= 2 and argv[0] == "--grace":
        grace = float(argv[1])
        argv = argv[2:]
    if not argv:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        become_subreaper()
    except OSError as e:
        say(f"cannot watch the command's processes: {e}")
        return 125
    try:
        child = os.posix_spawnp(argv[0], argv, os.environ)
    except OSError as e:
        say(f"cannot start {argv[0]}: {e}")
        return 127

    # Our handlers end with exec, so the command gets the default ones.
    def forward(signum, _frame):
        try:
            os.kill(child, signum)
        except ProcessLookupError:
            pass
    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, forward)

    # Orphans that end during the run are reaped on the way.
    while True:
        pid, status = os.waitpid(-1, 0)
        if pid == child:
            code = os.waitstatus_to_exitcode(status)
            rc = code if code >= 0 else 128 - code
            break

    deadline = time.monotonic() + grace
    while reap_ended() and time.monotonic() < deadline:
        time.sleep(0.05)
    left = descendants(os.getpid())
    if not left:
        return rc

    say(f"{len(left)} process(es) started by `{' '.join(argv)}` still ran {grace:g} s after it ended:")
    for pid, parent in left:
        say(f"  pid {pid} (parent {parent}): {command_line(pid)}")
    # Kill until none is left: a process may start another while we look.
    for _ in range(50):
        for pid, _ in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.02)
        reap_ended()
        left = descendants(os.getpid())
        if not left:
            break
    say("killed them" if not left else f"could not kill {len(left)} of them")
    return rc if rc != 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
