#!/bin/sh
# Runs a command on a private session bus (dbus-run-session) with private HOME and XDG folders, so tests of D-Bus
# services touch nothing of the user's. With --keyring the bus also carries a GNOME keyring daemon with its secrets
# component, unlocked with a throwaway password (an empty one would make it prompt, which fails without a display).
# The private bus also stands in for the system bus, so a test's fake system services never meet the machine's.
#   run-with-session-bus.sh [--keyring] <program> [arguments…]
set -eu

keyring=0
if [ "${1:-}" = "--keyring" ]; then
    keyring=1
    shift
fi
[ "$#" -gt 0 ] || { echo "usage: $0 [--keyring] <program> [arguments…]" >&2; exit 2; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime"
export VANTREL_PRIVATE_SESSION_BUS=1
unset DBUS_SESSION_BUS_ADDRESS

if [ "$keyring" -eq 1 ]; then
    # The daemon reads the password on standard input, starts in the background and answers once it is ready.
    dbus-run-session -- sh -c 'export DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS"; printf "vantrel-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' sh "$@"
else
    dbus-run-session -- sh -c 'export DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS"; exec "$@"' sh "$@"
fi
