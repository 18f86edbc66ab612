#!/usr/bin/env bash
# demo.sh: the real shell inside the test sandbox, against the local platform
# server and its test panel pages. On your X display when there is one, else
# under Xvfb, ending by itself with screenshots in build/screenshots/demo/.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
shell=${ZELVO_DEMO_SHELL:-$root/build/bin/zelvo-games}
[ -x "$shell" ] || { echo "demo: no shell at $shell; build first (scripts/run)" >&2; exit 1; }

export SCREENSHOT_DIR=${SCREENSHOT_DIR:-$root/build/screenshots/demo}
mode=xvfb
# Only a local display with a socket file can be carried into the sandbox.
if [[ ${DISPLAY:-} =~ ^:([0-9]+)(\.[0-9]+)?$ ]] && [ -S "/tmp/.X11-unix/X${BASH_REMATCH[1]}" ] &&
   xdpyinfo >/dev/null 2>&1; then
    mode=display
    export ZELVO_SANDBOX_DISPLAY=host
fi
echo "demo: running the shell on $([ $mode = display ] && echo "your display $DISPLAY" || echo Xvfb)"
exec "$here/sandbox.sh" /usr/bin/python3 "$here/demo_driver.py" "$mode" "$shell"
