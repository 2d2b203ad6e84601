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
# One dpkg-query call checks every package (one call per package took seconds on every run).
vantrel_install_packages() {
    local wanted=() missing=() installed pkg
    while read -r pkg; do
        pkg="${pkg%%#*}"
        pkg="${pkg//[[:space:]]/}"
        [ -n "$pkg" ] && wanted+=("$pkg")
    done < "$VANTREL_ROOT/scripts/packages.txt"
    [ "${#wanted[@]}" -gt 0 ] || return 0
    installed=" $(dpkg-query -W -f='${Package}:${db:Status-Status} ' "${wanted[@]}" 2>/dev/null || true) "
    for pkg in "${wanted[@]}"; do
        case "$installed" in
            *" $pkg:installed "*) ;;
            *) missing+=("$pkg") ;;
        esac
    done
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
