#!/usr/bin/env bash
# Runs a test program on a virtual display of its own, as a fresh user.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
# WebKit's sandbox cannot start for root in CI containers.
if [[ $(id -u) == 0 ]]; then export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1; fi
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
