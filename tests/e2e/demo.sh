#!/usr/bin/env bash
# demo.sh: the real shell inside the test sandbox, against the local platform
# server and its demo games page: sign in, install a small game, pause,
# resume, launch. On your X display when there is one, else under Xvfb,
# ending by itself with screenshots in build/screenshots/demo/.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
shell=${ZELVO_DEMO_SHELL:-$root/build/bin/zelvo-games}
game=${ZELVO_DEMO_GAME:-$root/build/tests/demo_game}
for program in "$shell" "$game"; do
    [ -x "$program" ] || { echo "demo: no program at $program; build first (scripts/run)" >&2; exit 1; }
done

export ZELVO_SANDBOX_PAGES=$here/pages/games-demo

export SCREENSHOT_DIR=${SCREENSHOT_DIR:-$root/build/screenshots/demo}
mode=xvfb
# Only a local display with a socket file can be carried into the sandbox.
if [[ ${DISPLAY:-} =~ ^:([0-9]+)(\.[0-9]+)?$ ]] && [ -S "/tmp/.X11-unix/X${BASH_REMATCH[1]}" ] &&
   xdpyinfo >/dev/null 2>&1; then
    mode=display
    export ZELVO_SANDBOX_DISPLAY=host
fi
echo "demo: running the shell on $([ $mode = display ] && echo "your display $DISPLAY" || echo Xvfb)"
exec "$here/sandbox.sh" /usr/bin/python3 "$here/demo_driver.py" "$mode" "$shell" "$game"
