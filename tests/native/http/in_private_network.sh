#!/usr/bin/env bash
# Runs a command in a private network namespace that has only its own loopback, with a resolver
# configuration that points at a closed loopback port: nothing it does can leave the machine.
# Exits 77 (skipped) where namespaces cannot be made.
set -u
if ! unshare --net --mount true 2>/dev/null; then
  echo "no private network namespace here: skipped"
  exit 77
fi
resolv=$(mktemp)
trap 'rm -f "$resolv"' EXIT
echo "nameserver 127.0.0.1" >"$resolv"
unshare --net --mount sh -c 'ip link set lo up && mount --bind "$0" /etc/resolv.conf && shift && exec "$@"' \
  "$resolv" placeholder "$@"
