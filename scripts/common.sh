# Shared by scripts/run, scripts/test and scripts/bench: package installation and build configuration.
# shellcheck shell=bash

VANTREL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# ccache: paths relative to the checkout (so clones and worktrees share hits), and precompiled headers
# allowed, which ccache otherwise refuses to cache.
export CCACHE_BASEDIR="$VANTREL_ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"

vantrel_sudo() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs whatever scripts/packages.txt lists that is not installed yet; apt-get update only then.
vantrel_install_packages() {
    local missing=()
    local pkg status
    while read -r pkg; do
        pkg="${pkg%%#*}"
        pkg="$(echo "$pkg" | tr -d '[:space:]')"
        [ -n "$pkg" ] || continue
        status="$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)"
        [ "$status" = "installed" ] || missing+=("$pkg")
    done < "$VANTREL_ROOT/scripts/packages.txt"
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "==> Installing Debian packages: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        vantrel_sudo apt-get update -qq
        vantrel_sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

vantrel_jobs() {
    nproc 2>/dev/null || echo 2
}

# vantrel_configure <build-dir> <cmake args...>: configures only when the folder has no cache yet or the
# arguments changed; afterwards CMake re-runs itself when a CMakeLists.txt changes.
vantrel_configure() {
    local dir="$1"; shift
    local stamp="$dir/.vantrel-configure-args"
    local args="$*"
    if [ -f "$dir/CMakeCache.txt" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$args" ]; then
        return 0
    fi
    cmake -S "$VANTREL_ROOT" -B "$dir" -G Ninja "$@"
    echo "$args" > "$stamp"
}
