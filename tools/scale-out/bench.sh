#!/usr/bin/env bash
# Push throughput of two tessaly-server instances over one PostgreSQL database behind HAProxy,
# beside one instance of the same arrangement in the same run, and their ratio.
#
#   tools/scale-out/bench.sh [--clients N] [--seconds S] [--records N] [--rounds N]
#
# The options go to push-load.mjs (defaults: 4 clients, 8 s a phase, batches of 500, 2 rounds).
# PostgreSQL runs with synchronous_commit=off, as in the service benchmark. Without PostgreSQL,
# haproxy or tessaly-server it says what is missing and exits non-zero.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d /tmp/tessaly-scale-bench-XXXXXX)
chmod 755 "$dir"
cleanup() {
  "$here/run.sh" stop "$dir" >/dev/null 2>&1 || true
  local pgdir
  pgdir=$(cat "$dir/postgres.dir" 2>/dev/null || true)
  [[ -n $pgdir && $pgdir != "$dir"/* ]] && rm -rf "$pgdir"
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM

"$here/run.sh" --background --dir "$dir" --instances 2 --no-web --rate-limit-scale 1000000 >/dev/null
node "$here/push-load.mjs" "$dir/scale-out.json" "$@"
