#!/bin/sh
# The desktop program's benchmarks (desktop_bench.mjs): start-up, memory and a leak check of the
# real `tessaly`, each program on a private display with its own session bus and XDG folders
# (linux/run_display_test.sh), all inside a private network namespace whose loopback is this run's
# alone: the program is built to reach its service at 127.0.0.1:8787, and there the leak check's
# own tessaly-server answers, never a developer's service and never another run's.
#
#   host/bench/run.sh BUILD_DIR [SERVICE_PROGRAM] [desktop_bench.mjs options]
#
# BUILD_DIR holds host/tessaly and, when built with TESSALY_BENCH, host/tessaly-bare-webview.
# Without a service program there is no leak check.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run.sh BUILD_DIR [SERVICE_PROGRAM] [options]}
shift
server=""
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  server=$1
  shift
fi
program="$build/host/tessaly"
bare="$build/host/tessaly-bare-webview"
if [ ! -x "$program" ]; then
  echo "no $program: build the tessaly target first" >&2
  exit 1
fi
set -- --program "$program" "$@"
[ -x "$bare" ] && set -- "$@" --bare "$bare"
[ -n "$server" ] && set -- "$@" --server "$server"

inner="ip link set lo up && exec \"\$0\" \"\$@\""
bench="$here/../linux/run_display_test.sh"
if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
  exec unshare -n sh -c "$inner" "$bench" node "$here/desktop_bench.mjs" "$@"
elif unshare -rn true 2>/dev/null; then
  exec unshare -rn sh -c "$inner" "$bench" node "$here/desktop_bench.mjs" "$@"
fi
echo "desktop bench: no private network namespace here; leak check skipped" >&2
exec "$bench" node "$here/desktop_bench.mjs" "$@" --leak 0
