#!/bin/sh
# Runs a command on a private virtual display (Xvfb, 24-bit, with a window manager) inside its own
# D-Bus session, with TESSALY_HOST_DATA_DIR and the XDG data, config and cache folders pointing
# into a fresh directory that is removed after, so no test touches the user's own files (autostart
# entries, default applications).
set -eu
dir=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-host-test.XXXXXX")
# WebKit's helper processes may still be writing there for a moment after the test ends; a
# directory that cannot be removed yet must not turn a passed test into a failed one.
trap 'rm -rf "$dir" 2>/dev/null || rm -rf "$dir" 2>/dev/null || true' EXIT INT TERM
export TESSALY_HOST_DATA_DIR="$dir"
export XDG_DATA_HOME="$dir/xdg-data"
export XDG_CONFIG_HOME="$dir/xdg-config"
export XDG_CACHE_HOME="$dir/xdg-cache"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
# No accessibility bus: nothing reads it here, and starting one only adds noise to the output.
export NO_AT_BRIDGE=1
# Nothing is drawn often enough to profit from a shader cache.
export MESA_SHADER_CACHE_DISABLE=true
status=0
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  sh -c 'openbox >/dev/null 2>&1 & exec "$@"' run_display_test "$@" || status=$?
exit "$status"
