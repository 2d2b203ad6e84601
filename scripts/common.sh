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

# Installs the node modules of the sync tests' CouchDB-compatible server (tests/support/couch-test-server), only when
# its lock file changed since the last install. Debian's nodejs brings npm; where it does not, Debian's npm is added.
vantrel_install_couch_test_server() {
    local dir="$VANTREL_ROOT/tests/support/couch-test-server" stamp sum
    stamp="$dir/node_modules/.vantrel-lock-sha256"
    sum="$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)"
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sum" ]; then
        return 0
    fi
    if ! command -v npm >/dev/null 2>&1; then
        echo "==> Installing Debian's npm"
        DEBIAN_FRONTEND=noninteractive vantrel_sudo apt-get install -y -qq --no-install-recommends npm
    fi
    echo "==> Installing the sync test server's node modules"
    (cd "$dir" && npm ci --omit=optional --ignore-scripts --no-audit --no-fund)
    echo "$sum" > "$stamp"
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

# vantrel_ctest <build-dir> <ctest args...>: runs the tests, then says on its last line how many of them skipped
# because the outside puzzle fixtures were not found, which would otherwise pass unnoticed. Every test program
# leaves its results in <build-dir>/test-results (GoogleTest XML); the skips are the cases skipped with a message
# naming the fixtures. Returns ctest's status.
vantrel_ctest() {
    local dir
    dir="$(cd "$1" && pwd)"; shift
    local results="$dir/test-results" status=0 skipped
    rm -rf "$results"
    mkdir -p "$results"
    (cd "$dir" && GTEST_OUTPUT="xml:$results/" ctest --output-on-failure -j "$(vantrel_jobs)" "$@") || status=$?
    skipped=$(vantrel_fixture_skips "$results" | wc -l)
    if [ "$skipped" -gt 0 ]; then
        echo "==> $skipped tests skipped: outside puzzle fixtures not found (${VANTREL_FIXTURES_DIR:-../shared/fixtures beside the project};" \
            "name the folder with VANTREL_FIXTURES_DIR=<folder>)"
    else
        echo "==> 0 tests skipped for missing fixtures"
    fi
    return "$status"
}

# vantrel_fixture_skips <results-dir>: the names (Suite.Case) of the cases skipped for missing fixtures, once each.
vantrel_fixture_skips() {
    cat "$1"/*.xml 2>/dev/null | awk '
        /<testcase / {
            name = ""; suite = ""
            if (match($0, / name="[^"]*"/)) name = substr($0, RSTART + 7, RLENGTH - 8)
            if (match($0, / classname="[^"]*"/)) suite = substr($0, RSTART + 12, RLENGTH - 13)
        }
        /<skipped message="[^"]*fixtures/ { print suite "." name }' | sort -u
}
