#!/usr/bin/env bash
# sandbox.sh COMMAND [ARGS...]
#
# Runs COMMAND in a throwaway test sandbox: private network, mount and process
# namespaces; the test hosts on 127.0.0.1; a per-run CA trusted through the
# system bundle; Xvfb with openbox; a D-Bus session with an unlocked keyring;
# a private HOME; the local platform server on 127.0.0.1:443 (and :80).
# Exits with COMMAND's code; 125 when the sandbox itself could not be set up;
# 77 (skip) when namespaces are not available here, unless CI or
# ZELVO_SANDBOX_REQUIRED is set. See tests/e2e/README.md.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
self="$here/sandbox.sh"
python=/usr/bin/python3
# ip lives in /usr/sbin, which a plain user's PATH often lacks.
PATH="$PATH:/usr/sbin:/sbin"
display_number=99

say() { echo "sandbox: $*" >&2; }

# The tails of the service logs (all of them, openssl's too, with "all").
dump_logs() {
    local f
    for f in "$ZELVO_SANDBOX_RUN"/logs/*.log; do
        [ "${1:-}" != all ] && [ "$(basename "$f")" = openssl.log ] && continue
        [ -s "$f" ] || continue
        echo "----- sandbox log $(basename "$f") (last 40 lines) -----" >&2
        tail -n 40 "$f" >&2
    done
}

# Polls a command for up to $1 seconds.
wait_for() {
    local seconds=$1; shift
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.05
    done
}

# Polls a probe for up to $1 seconds while process $2 lives.
wait_while_alive() {
    local seconds=$1 pid=$2; shift 2
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        kill -0 "$pid" 2>/dev/null || return 1
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.05
    done
}

# ---------------------------------------------------------------------------
# Outer stage: the caller's side. Makes the run folder and the namespaces.
outer() {
    if [ $# -eq 0 ]; then
        echo "usage: $0 COMMAND [ARGS...]" >&2
        exit 2
    fi
    local unavailable=77
    if [ -n "${CI:-}" ] || [ -n "${ZELVO_SANDBOX_REQUIRED:-}" ]; then
        unavailable=125
    fi

    local missing="" tool
    for tool in unshare setpriv ip Xvfb openbox xdpyinfo wmctrl dbus-run-session \
                gnome-keyring-daemon secret-tool openssl curl; do
        command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
    done
    [ -x "$python" ] || missing="$missing $python"
    if [ -n "$missing" ]; then
        say "missing programs:$missing (install the packages in scripts/deps.txt)"
        exit $unavailable
    fi

    local ns=(--net --mount --pid --fork --mount-proc)
    if [ "$(id -u)" -ne 0 ]; then
        ns=(--map-root-user "${ns[@]}")
    fi
    local probe
    if ! probe=$(unshare "${ns[@]}" true 2>&1); then
        say "cannot make private namespaces here (unshare ${ns[*]}): $probe"
        if [ "$(id -u)" -ne 0 ]; then
            say "run as root, or allow unprivileged user namespaces" \
                "(sysctl kernel.unprivileged_userns_clone=1)"
        fi
        exit $unavailable
    fi

    local tmp=${TMPDIR:-/tmp}
    local run
    run=$(mktemp -d "$tmp/zelvo-sandbox.XXXXXXXX") || { say "cannot make a run folder"; exit 125; }

    local shots=${SCREENSHOT_DIR:-$root/build/screenshots}
    mkdir -p "$shots" && shots=$(cd "$shots" && pwd)

    # If this shell dies, even by SIGKILL, unshare gets SIGKILL and its child
    # (the namespace's init) gets SIGTERM and tears everything down.
    ZELVO_SANDBOX_STAGE=init ZELVO_SANDBOX_RUN=$run SCREENSHOT_DIR=$shots \
        setpriv --pdeathsig KILL -- \
        unshare "${ns[@]}" --kill-child=SIGTERM -- "$BASH" "$self" "$@" <&0 &
    local child=$!
    local signal_rc=""
    trap 'signal_rc=143; kill -KILL $child 2>/dev/null' TERM
    trap 'signal_rc=130; kill -KILL $child 2>/dev/null' INT
    trap 'signal_rc=129; kill -KILL $child 2>/dev/null' HUP
    local rc
    while :; do
        wait $child
        rc=$?
        kill -0 $child 2>/dev/null || break
    done
    if [ -n "$signal_rc" ]; then
        # Give the namespace's init a moment to stop everything.
        wait_for 10 test ! -e "$run"
        rc=$signal_rc
    fi
    # The init removes it; after a crash only the (unmounted) folder is left.
    [ -z "${ZELVO_SANDBOX_KEEP:-}" ] && [ -d "$run" ] && rm -rf --one-file-system "$run"
    exit $rc
}

# ---------------------------------------------------------------------------
# Init stage: process 1 of the new namespaces. Builds the environment, starts
# the services, runs the session stage and stops everything.
init_stage() {
    unset ZELVO_SANDBOX_STAGE
    local run=$ZELVO_SANDBOX_RUN
    local pids=()

    # Every process of the namespace but this one and the services.
    others() {
        local p pid svc
        for p in /proc/[0-9]*; do
            pid=${p#/proc/}
            [ "$pid" = 1 ] || [ "$pid" = "$BASHPID" ] && continue
            for svc in "${pids[@]}"; do [ "$pid" = "$svc" ] && continue 2; done
            echo "$pid"
        done
    }
    cleanup() {
        trap - EXIT TERM
        local pid n=0 left
        # The command and all it started get SIGTERM first, while the
        # services they may still talk to are up.
        for pid in $(others); do kill -TERM "$pid" 2>/dev/null; done
        while left=$(others) && [ -n "$left" ] && [ $n -lt 60 ]; do sleep 0.05; n=$((n + 1)); done
        for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
        for pid in "${pids[@]}"; do
            local n=0
            while kill -0 "$pid" 2>/dev/null && [ $n -lt 40 ]; do sleep 0.05; n=$((n + 1)); done
            kill -KILL "$pid" 2>/dev/null
        done
        if [ -z "${ZELVO_SANDBOX_KEEP:-}" ]; then
            cd /
            umount -l "$run" 2>/dev/null && rmdir "$run" 2>/dev/null
        else
            say "kept the run folder $run"
        fi
    }
    die() {
        say "$*"
        dump_logs all
        exit 125
    }
    trap cleanup EXIT
    trap 'exit 143' TERM

    if [ -z "${ZELVO_SANDBOX_KEEP:-}" ]; then
        # The run's files vanish with the mount namespace, whatever kills it.
        mount -t tmpfs -o mode=0755 zelvo-run "$run" || die "cannot mount a tmpfs on $run"
    fi
    mkdir -p "$run"/{etc,ca,home,config,data,cache,state,downloads,logs} || die "cannot fill $run"
    install -d -m 0700 "$run/runtime"

    # Network: loopback, plus one non-loopback address so that getaddrinfo
    # with AI_ADDRCONFIG answers (WebKit's resolver uses it).
    ip link set lo up || die "cannot bring up loopback"
    ip link add zelvo0 type veth peer name zelvo1 || die "cannot make a veth pair"
    ip addr add 192.0.2.1/32 dev zelvo0 || die "cannot address the veth"
    ip link set zelvo0 up && ip link set zelvo1 up || die "cannot bring up the veth"

    # Hosts: one list, plus ZELVO_SANDBOX_HOSTS (the build's own hosts).
    local hosts=() h
    while read -r h; do
        h=${h%%#*}; h=${h//[[:space:]]/}
        [ -n "$h" ] && hosts+=("$h")
    done < "$here/hosts.txt"
    for h in ${ZELVO_SANDBOX_HOSTS:-}; do hosts+=("$h"); done
    mapfile -t hosts < <(printf '%s\n' "${hosts[@]}" | tr 'A-Z' 'a-z' | sort -u)
    for h in "${hosts[@]}"; do
        [[ $h =~ ^[a-z0-9]([a-z0-9.-]*[a-z0-9])?$ ]] || die "not a host name: '$h'"
    done
    {
        echo "127.0.0.1 localhost"
        echo "::1 localhost ip6-localhost ip6-loopback"
        echo "127.0.1.1 $(cat /proc/sys/kernel/hostname)"
        for h in "${hosts[@]}"; do echo "127.0.0.1 $h"; done
        # Served with a certificate no one trusts, to prove verification is on.
        echo "127.0.0.2 untrusted.test"
    } > "$run/etc/hosts"
    mount --bind "$run/etc/hosts" /etc/hosts || die "cannot bind the hosts file"
    if [ -e /etc/resolv.conf ]; then
        # No name server: nothing outside the hosts file resolves.
        printf 'options timeout:1 attempts:1\n' > "$run/etc/resolv.conf"
        mount --bind "$run/etc/resolv.conf" /etc/resolv.conf || die "cannot bind resolv.conf"
    fi

    # A throwaway CA and a server certificate for every test host.
    local bundle=/etc/ssl/certs/ca-certificates.crt
    local ca="$run/ca" san="DNS:*.zelvo.test,IP:127.0.0.1"
    for h in "${hosts[@]}"; do san="$san,DNS:$h"; done
    {
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
            -keyout "$ca/ca.key" -out "$ca/ca.crt" -days 3 -subj "/CN=Zelvo sandbox test CA" \
            -addext "basicConstraints=critical,CA:TRUE" \
            -addext "keyUsage=critical,keyCertSign,cRLSign" &&
        openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
            -keyout "$ca/server.key" -out "$ca/server.csr" -subj "/CN=panel.zelvo.test" &&
        printf '%s\n' "basicConstraints=critical,CA:FALSE" \
            "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" \
            "subjectAltName=$san" "subjectKeyIdentifier=hash" \
            "authorityKeyIdentifier=keyid" > "$ca/server.ext" &&
        openssl x509 -req -in "$ca/server.csr" -CA "$ca/ca.crt" -CAkey "$ca/ca.key" \
            -CAcreateserial -days 2 -extfile "$ca/server.ext" -out "$ca/server.crt" &&
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
            -keyout "$ca/untrusted.key" -out "$ca/untrusted.crt" -days 3 -subj "/CN=untrusted.test" \
            -addext "subjectAltName=DNS:untrusted.test"
    } > "$run/logs/openssl.log" 2>&1 || die "cannot make the test certificates"
    if [ -f "$bundle" ]; then
        cat "$bundle" "$ca/ca.crt" > "$run/etc/ca-certificates.crt"
        mount --bind "$run/etc/ca-certificates.crt" "$bundle" || die "cannot bind the CA bundle"
    else
        # No system bundle (ca-certificates not installed): our CA alone,
        # in a private folder, so nothing is written to the real /etc.
        [ -d /etc/ssl/certs ] || die "no /etc/ssl/certs (packages openssl, ca-certificates)"
        mount -t tmpfs -o mode=0755 zelvo-certs /etc/ssl/certs || die "cannot mount /etc/ssl/certs"
        cp "$ca/ca.crt" "$bundle"
    fi

    # ZELVO_SANDBOX_DISPLAY=host (for demos): the caller's own X display. Its
    # socket file and cookie are carried into the private socket folder.
    local host_display=""
    if [ "${ZELVO_SANDBOX_DISPLAY:-}" = host ]; then
        [[ ${DISPLAY:-} =~ ^:([0-9]+)(\.[0-9]+)?$ ]] || die "ZELVO_SANDBOX_DISPLAY=host needs a local DISPLAY like :0"
        host_display=$DISPLAY
        local host_socket=/tmp/.X11-unix/X${BASH_REMATCH[1]}
        [ -S "$host_socket" ] || die "no X socket at $host_socket"
        touch "$run/x-socket" && mount --bind "$host_socket" "$run/x-socket" || die "cannot carry $host_socket"
        local cookie=${XAUTHORITY:-$HOME/.Xauthority}
        if [ -f "$cookie" ]; then cp "$cookie" "$run/xauthority" || die "cannot copy $cookie"; fi
    fi
    # X: a private socket folder; -nolock because /tmp/.X*-lock is shared;
    # -noreset, as a reset after the probe's disconnect refuses openbox.
    mkdir -p /tmp/.X11-unix 2>/dev/null
    mount -t tmpfs -o mode=1777 zelvo-x11 /tmp/.X11-unix || die "cannot mount /tmp/.X11-unix"
    if [ -n "$host_display" ]; then
        touch "$host_socket" && mount --bind "$run/x-socket" "$host_socket" || die "cannot mount the X socket"
        export DISPLAY=$host_display
        unset XAUTHORITY WAYLAND_DISPLAY
        [ -f "$run/xauthority" ] && export XAUTHORITY="$run/xauthority"
        wait_for 10 xdpyinfo || die "the display $DISPLAY did not answer"
    else
        # Xvfb writes its compiled keymap as /var/lib/xkb/server-<display>.xkm
        # (or in /tmp when that is not writable): give each sandbox its own.
        if [ -d /var/lib/xkb ]; then
            mount -t tmpfs -o mode=0755 zelvo-xkb /var/lib/xkb || die "cannot mount /var/lib/xkb"
        else
            display_number=$((100 + RANDOM % 30000))
        fi
        export DISPLAY=":$display_number"
        unset XAUTHORITY WAYLAND_DISPLAY
        Xvfb "$DISPLAY" -screen 0 "${ZELVO_SANDBOX_SCREEN:-1280x800x24}" -nolisten tcp -nolock -noreset \
            > "$run/logs/xvfb.log" 2>&1 &
        pids+=($!)
        wait_while_alive 20 "${pids[-1]}" xdpyinfo || die "Xvfb did not answer on $DISPLAY"
        openbox --sm-disable > "$run/logs/openbox.log" 2>&1 &
        pids+=($!)
        wait_while_alive 20 "${pids[-1]}" wmctrl -m || die "openbox did not start"
    fi

    # Proxies would send the tests' traffic elsewhere; CA overrides could name
    # another bundle than the one with the test CA.
    unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
    unset SSL_CERT_FILE SSL_CERT_DIR CURL_CA_BUNDLE REQUESTS_CA_BUNDLE
    export NODE_EXTRA_CA_CERTS="$ca/ca.crt"
    export HOME="$run/home"
    export XDG_CONFIG_HOME="$run/config" XDG_DATA_HOME="$run/data" XDG_CACHE_HOME="$run/cache"
    export XDG_STATE_HOME="$run/state" XDG_RUNTIME_DIR="$run/runtime"
    unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
    # No accessibility bus: it only adds start-up noise and D-Bus traffic.
    export NO_AT_BRIDGE=1

    # The platform server.
    local routes_args=() d
    IFS=: read -r -a extra_routes <<< "${ZELVO_SANDBOX_ROUTES:-}"
    for d in "$root/tools/platform_server/routes" "${extra_routes[@]}"; do
        [ -n "$d" ] && routes_args+=(--routes "$d")
    done
    "$python" -B "$root/tools/platform_server/server.py" --bind 127.0.0.1 --port 443 --http-port 80 \
        --cert "$ca/server.crt" --key "$ca/server.key" \
        --pages "${ZELVO_SANDBOX_PAGES:-$here/pages}" --downloads "$run/downloads" \
        --also "127.0.0.2:443:$ca/untrusted.crt:$ca/untrusted.key" \
        "${routes_args[@]}" > "$run/logs/server.log" 2>&1 &
    local server=$!
    pids+=($server)
    export ZELVO_CONTROL_URL="https://control.zelvo.test/__control"
    wait_while_alive 20 $server curl -sf --max-time 2 "$ZELVO_CONTROL_URL/ping" ||
        die "the platform server did not answer"

    export ZELVO_SANDBOX=1 ZELVO_SANDBOX_RUN="$run" ZELVO_DOWNLOADS_DIR="$run/downloads"
    export ZELVO_TEST_CA="$ca/ca.crt" ZELVO_SOURCE_DIR="$root" SCREENSHOT_DIR
    export ZELVO_SANDBOX_LOGS="$run/logs"
    export PYTHONPATH="$here${PYTHONPATH:+:$PYTHONPATH}"
    # No __pycache__ folders in the source tree.
    export PYTHONDONTWRITEBYTECODE=1

    # The bus daemon's own messages go to its log, not the command's stderr.
    printf '#!/bin/sh\nexec dbus-daemon "$@" 2>>"%s"\n' "$run/logs/dbus.log" > "$run/dbus-daemon"
    chmod +x "$run/dbus-daemon"
    ZELVO_SANDBOX_STAGE=session dbus-run-session --dbus-daemon="$run/dbus-daemon" -- \
        "$BASH" "$self" "$@" <&0 &
    local session=$!
    local rc
    while :; do
        wait $session
        rc=$?
        kill -0 $session 2>/dev/null || break
    done
    [ $rc -ne 0 ] && [ -z "${ZELVO_SANDBOX_QUIET:-}" ] && dump_logs
    exit $rc
}

# ---------------------------------------------------------------------------
# Session stage: inside dbus-run-session. Unlocks a keyring, runs COMMAND.
session_stage() {
    unset ZELVO_SANDBOX_STAGE
    local out
    # An empty line as the password: the login keyring is made and unlocked.
    out=$(echo | gnome-keyring-daemon --unlock --components=secrets 2>"$ZELVO_SANDBOX_LOGS/keyring.log") ||
        { say "gnome-keyring-daemon failed"; exit 125; }
    local line
    while read -r line; do
        case $line in GNOME_KEYRING_CONTROL=*) export "$line" ;; esac
    done <<< "$out"
    local probe
    if ! printf 'probe' | secret-tool store --label="sandbox probe" zelvo-sandbox probe 2>/dev/null ||
       ! probe=$(secret-tool lookup zelvo-sandbox probe 2>/dev/null) || [ "$probe" != probe ]; then
        say "the keyring does not store secrets"
        exit 125
    fi
    secret-tool clear zelvo-sandbox probe 2>/dev/null
    # The init's background start left SIGINT and SIGQUIT ignored.
    exec env --default-signal=INT,QUIT "$@"
}

case "${ZELVO_SANDBOX_STAGE:-}" in
    "") outer "$@" ;;
    init) init_stage "$@" ;;
    session) session_stage "$@" ;;
    *) say "unknown stage $ZELVO_SANDBOX_STAGE"; exit 125 ;;
esac
