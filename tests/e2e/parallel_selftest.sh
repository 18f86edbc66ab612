#!/usr/bin/env bash
# Runs two sandboxes at the same time. Each scripts a route with its own name,
# waits until the other is up too, then must still get its own answer: so both
# had their own port 443 (and display) while both ran.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
meet=$(mktemp -d)
trap 'rm -rf "$meet"' EXIT

one() {
    ZELVO_SANDBOX_QUIET=1 "$here/sandbox.sh" /usr/bin/python3 - "$1" "$meet" <<'PY'
import os, sys, harness
me, meet = sys.argv[1], sys.argv[2]
other = "b" if me == "a" else "a"
ctl = harness.Control()
ctl.set_route("GET", "/who", body=me)
harness.run(["xdpyinfo"])
open(os.path.join(meet, me), "w").close()
harness.wait_until(lambda: os.path.exists(os.path.join(meet, other)), timeout=60,
                   what="the other sandbox")
got = harness.fetch("https://panel.zelvo.test/who").text()
assert got == me, "sandbox %s got %r" % (me, got)
# Stay up until the other has checked too.
open(os.path.join(meet, me + ".done"), "w").close()
harness.wait_until(lambda: os.path.exists(os.path.join(meet, other + ".done")), timeout=60,
                   what="the other sandbox to finish")
print("sandbox %s: own server while the other ran" % me)
PY
}

one a & a=$!
one b & b=$!
wait $a; rc_a=$?
wait $b; rc_b=$?
echo "sandbox a exited $rc_a, sandbox b exited $rc_b"
for rc in $rc_a $rc_b; do
    [ "$rc" -eq 77 ] && exit 77
done
[ $rc_a -eq 0 ] && [ $rc_b -eq 0 ]
