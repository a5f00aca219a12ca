#!/bin/sh
# Runs a command on a private virtual display (Xvfb, 24-bit, with a window manager) inside its own
# D-Bus session, with TESSALY_HOST_DATA_DIR pointing at a fresh directory that is removed after.
set -eu
dir=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-host-test.XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM
export TESSALY_HOST_DATA_DIR="$dir"
# No accessibility bus: nothing reads it here, and starting one only adds noise to the output.
export NO_AT_BRIDGE=1
status=0
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  sh -c 'openbox >/dev/null 2>&1 & exec "$@"' run_display_test "$@" || status=$?
exit "$status"
