#!/usr/bin/env bash
# Runs the benchmarks and prints their figures. Targets are read from the figures by people; no
# benchmark fails a build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [[ -x build/core/core_bench ]]; then
  echo "=== core (Google Benchmark) ==="
  build/core/core_bench --benchmark_min_time=0.2
fi

for bench in build/service/service_bench build/service/live_bench; do
  if [[ -x $bench ]]; then
    echo "=== service ==="
    "$bench"
  fi
done

if [[ -x build/service/tessaly-server ]] && command -v haproxy >/dev/null; then
  echo "=== service scaled out: two instances over PostgreSQL behind HAProxy ==="
  tools/scale-out/bench.sh || echo "the scaled-out benchmark failed; its output is above"
fi

if compgen -G "web/bench/*.bench.ts" >/dev/null; then
  echo "=== interface in Chromium (Playwright) ==="
  port=$(node -e "const s=require('net').createServer();s.listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close()})")
  (cd web && TESSALY_E2E_PORT=$port npx playwright test --config playwright.bench.config.ts)
fi

if [[ -x build/host/tessaly ]]; then
  echo "=== desktop program in WebKitGTK (Xvfb) ==="
  server=()
  [[ -x build/service/tessaly-server ]] && server=(build/service/tessaly-server)
  host/bench/run.sh build "${server[@]}" || echo "the desktop benchmark failed; its output is above"
fi
