#!/usr/bin/env bash
# The real vantrel program bringing over an earlier library, photographed part-way from outside under Xvfb:
#   Vantrel/tests/screenshots/real-migration.sh [build folder] [folders of puzzles] [milliseconds before the first shot]
# The library lives in a temporary home; six pictures, one a second, land in <build>/screenshots/real-program/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${1:-$root/build/test}"
folders="${2:-150}"
after="${3:-2500}"
out="$build/screenshots/real-program"
mkdir -p "$out"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
for variable in XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_RUNTIME_DIR; do
    mkdir -p "$home/$variable"
    chmod 700 "$home/$variable"
done
library="$home/XDG_DATA_HOME/Vantrel/Puzzles"
for i in $(seq 1 "$folders"); do
    mkdir -p "$library/Source $i"
    cp "$root"/VantrelFoundation/tests/data/*.puz "$root"/VantrelFoundation/tests/data/*.vantrel "$library/Source $i/"
done
echo "library: $(find "$library" -type f | wc -l) files"
export HOME="$home" XDG_CONFIG_HOME="$home/XDG_CONFIG_HOME" XDG_DATA_HOME="$home/XDG_DATA_HOME" XDG_CACHE_HOME="$home/XDG_CACHE_HOME" \
    XDG_STATE_HOME="$home/XDG_STATE_HOME" XDG_RUNTIME_DIR="$home/XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0 QTWEBENGINE_CHROMIUM_FLAGS='--no-sandbox --disable-gpu'
xvfb-run -a -s '-screen 0 1024x768x24' bash -c "
    '$build/bin/VantrelScreenGrab' --after '$after' --every 1000 --count 6 --output '$out/migration-alert.png' &
    grab=\$!
    # After the migration a plain launch shows the open panel and waits: the program is ended once photographed.
    timeout 30 '$build/bin/vantrel' >/dev/null 2>&1 || true
    wait \$grab"
