# Sourced by scripts/test and scripts/run: installs what is missing and
# configures the build. Expects $root to be the project root.

missing_debian_packages() {
    local pkg
    grep -v -e '^#' -e '^$' "$root/scripts/deps.txt" | while read -r pkg; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || echo "$pkg"
    done
    # Node.js may come from elsewhere than Debian, with npm inside it.
    command -v node >/dev/null || echo nodejs
    command -v npm >/dev/null || echo npm
}

install_debian_packages() {
    local missing
    missing=$(missing_debian_packages | tr '\n' ' ')
    [ -z "${missing// /}" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing Debian packages: $missing" >&2
        echo "install them with: sudo apt-get install $missing" >&2
        exit 1
    fi
    echo "installing Debian packages: $missing"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
}

install_npm_packages() {
    local dir="$root/tests/web"
    [ -f "$dir/package.json" ] || return 0
    if [ ! -d "$dir/node_modules" ] || [ "$dir/package.json" -nt "$dir/node_modules" ]; then
        echo "installing npm packages in tests/web"
        (cd "$dir" && npm install --no-audit --no-fund --loglevel=error) && touch "$dir/node_modules"
    fi
}

configure_build() {
    local dir=$1; shift
    cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVO_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
}

setup_all() {
    install_debian_packages
    install_npm_packages
}
