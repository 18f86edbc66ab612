#!/usr/bin/env bash
# The sandbox leaves no process and no run folder behind: when its command
# ends (also leaving a daemon running), fails, or when the sandbox is sent
# SIGTERM, SIGINT or SIGKILL.
set -uo pipefail
set -m  # background jobs keep SIGINT's default, as in a terminal
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Processes whose command line names the run's downloads folder (the server
# does); the bracket keeps grep from finding itself.
leftovers() {
    grep -ls -- "$1/download[s]" /proc/[0-9]*/cmdline 2>/dev/null || true
}

wait_gone() {
    local run=$1 n=0
    while [ $n -lt 150 ]; do
        [ -z "$(leftovers "$run")" ] && [ ! -e "$run" ] && return 0
        sleep 0.1; n=$((n + 1))
    done
    return 1
}

# Start a sandbox whose command reports its run folder, then hangs.
for how in TERM INT KILL; do
    marker="$work/$how"
    ZELVO_SANDBOX_QUIET=1 "$here/sandbox.sh" bash -c 'echo "$ZELVO_SANDBOX_RUN" > "$1"; exec sleep 300' _ "$marker" \
        >/dev/null 2>&1 &
    pid=$!
    n=0
    until [ -s "$marker" ] || [ $n -ge 300 ]; do sleep 0.1; n=$((n + 1)); done
    if [ ! -s "$marker" ]; then fail "$how: the sandbox did not start"; kill -KILL $pid; continue; fi
    run=$(cat "$marker")
    [ -n "$(leftovers "$run")" ] || fail "$how: no server process seen while running"
    kill -"$how" $pid
    wait $pid 2>/dev/null
    if wait_gone "$run"; then echo "ok: SIG$how stops everything"; else
        fail "$how: left $(leftovers "$run" | tr '\n' ' ') / $(ls -d "$run" 2>/dev/null)"; fi
done

# SIGTERM to the sandbox reaches the command before anything is killed.
marker="$work/graceful"
ZELVO_SANDBOX_QUIET=1 "$here/sandbox.sh" bash -c \
    'trap "echo term > \"\$1.term\"; exit 0" TERM; echo up > "$1"; while :; do sleep 0.1; done' _ "$marker" \
    >/dev/null 2>&1 &
pid=$!
n=0
until [ -s "$marker" ] || [ $n -ge 300 ]; do sleep 0.1; n=$((n + 1)); done
kill -TERM $pid
wait $pid 2>/dev/null
if [ -s "$marker.term" ]; then echo "ok: the command gets SIGTERM"; else fail "the command never saw SIGTERM"; fi

# Ordinary ends: the exit code comes back, a daemon the command left is stopped.
cases=(
    "0|echo \"\$ZELVO_SANDBOX_RUN\" > \"\$1\"; sleep 300 >/dev/null 2>&1 & disown; exit 0"
    "7|echo \"\$ZELVO_SANDBOX_RUN\" > \"\$1\"; exit 7"
)
for c in "${cases[@]}"; do
    want=${c%%|*}; script=${c#*|}
    marker="$work/end-$want"
    timeout 60 env ZELVO_SANDBOX_QUIET=1 "$here/sandbox.sh" bash -c "$script" _ "$marker" >/dev/null 2>&1
    rc=$?
    [ "$rc" -eq 77 ] && exit 77
    [ "$rc" -eq "$want" ] || fail "exit $want came back as $rc"
    run=$(cat "$marker" 2>/dev/null)
    if [ -n "$run" ] && wait_gone "$run"; then echo "ok: exit $want stops everything"; else
        fail "exit $want: left something behind"; fi
done

# A sandbox that cannot be set up says why, exits 125 and leaves nothing.
mkdir -p "$work/routes"
cat > "$work/routes/clash.py" <<'PY'
def register(api):
    api.route("GET", "/api/example/echo", lambda request: None)
PY
mkdir -p "$work/tmp"
out=$(TMPDIR="$work/tmp" ZELVO_SANDBOX_ROUTES="$work/routes" timeout 60 "$here/sandbox.sh" true 2>&1)
rc=$?
[ "$rc" -eq 77 ] && exit 77
if [ "$rc" -eq 125 ] && [[ $out == *"registered by both example.py and clash.py"* ]] &&
   [ -z "$(ls -A "$work/tmp")" ]; then
    echo "ok: a failed set-up exits 125, names the fault, leaves nothing"
else
    fail "failed set-up: exit $rc, output: $out"
fi

echo "$failures failure(s)"
[ $failures -eq 0 ]
