#!/usr/bin/env bash
# Starts tessaly-server with its data under ./data, then the desktop window when there is a
# display; otherwise prints the address to open in a browser. Ctrl-C stops everything started here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# The default is where the interface looks for the service (product.json).
listen=${TESSALY_LISTEN:-$(node -p "new URL(require('./product.json').serviceUrl).host")}
url="http://$listen/"

if curl -fsS -o /dev/null "${url}api/v1/settings/public" 2>/dev/null; then
  echo "run: something already answers at $url; stop it first (or set TESSALY_LISTEN)" >&2
  exit 1
fi

pids=()
cleanup() {
  trap - INT TERM EXIT
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup INT TERM EXIT

build/service/tessaly-server --listen "$listen" --data ./data --web web/dist &
pids+=($!)
for _ in $(seq 1 100); do
  curl -fsS -o /dev/null "${url}api/v1/settings/public" 2>/dev/null && break
  kill -0 "${pids[0]}" 2>/dev/null || { echo "run: tessaly-server did not start" >&2; exit 1; }
  sleep 0.1
done

if [[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]]; then
  echo "run: opening the Tessaly window (Ctrl-C stops the service and the window)"
  build/host/tessaly &
  pids+=($!)
  # Whichever ends first (the window closed, or the service stopped) ends the other.
  wait -n "${pids[@]}" || true
else
  echo "run: no display; open $url in a browser. Ctrl-C stops the service."
  wait "${pids[0]}"
fi
