#!/usr/bin/env bash
# Runs a command with a Secret Service of its own: a fresh HOME and XDG folders, a private
# session bus, and gnome-keyring unlocked with a throw-away password.
set -euo pipefail
if [[ ${1:-} != --inside ]]; then
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  mkdir -p "$home/data" "$home/config" "$home/cache" "$home/runtime"
  chmod 700 "$home/runtime"
  HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
    XDG_RUNTIME_DIR=$home/runtime VAMOLI_TEST_KEYRING=1 \
    dbus-run-session -- "$0" --inside "$@"
  exit $?
fi
shift
# An empty password or an existing keyring folder would make the daemon prompt on a display.
# The daemon leaves with the session bus when dbus-run-session ends.
eval "$(echo -n pw | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
exec "$@"
