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

for bench in build/service/service_bench; do
  if [[ -x $bench ]]; then
    echo "=== service ==="
    "$bench"
  fi
done

if compgen -G "web/bench/*.bench.ts" >/dev/null; then
  echo "=== interface in Chromium (Playwright) ==="
  port=$(node -e "const s=require('net').createServer();s.listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close()})")
  (cd web && TESSALY_E2E_PORT=$port npx playwright test --config playwright.bench.config.ts)
fi
