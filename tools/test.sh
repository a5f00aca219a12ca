#!/usr/bin/env bash
# Runs suites, each printing its own totals and time, then one closing line with the sum:
#   core, service, host   CTest of that folder of build/ (all three at once when all are asked for)
#   web                   Vitest and ESLint
#   e2e                   Playwright in Chromium against tessaly-server and web/dist
# `tools/test.sh` with no argument runs them all. It builds nothing: `make test-PART` builds what
# the part needs first. Every suite runs even when an earlier one fails; any failure fails the run.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

passed=0
failed=0
broken=()

# suite NAME COMMAND...: runs it, keeps the exit code.
suite() {
  local name=$1 start=$SECONDS
  shift
  echo
  echo "=== $name ==="
  if ! "$@"; then broken+=("$name"); fi
  echo "($name: $((SECONDS - start)) s)"
}

count_ctest() {
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$logs/ctest.log" | tail -1)
  [[ -n $line ]] || return 0
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}

# Reads passed and failed counts from a JSON report with node: $1 file, $2 expression.
count_json() {
  [[ -s $1 ]] || return 0
  local counts
  counts=$(node -e "const r=JSON.parse(require('fs').readFileSync(process.argv[1],'utf8'));$2" "$1") \
    || return 0
  passed=$((passed + ${counts% *}))
  failed=$((failed + ${counts#* }))
}

# run_ctest [FOLDER]: the tests of build/FOLDER, or all of build/.
run_ctest() {
  ctest --test-dir "build/${1:-}" -j "$(nproc)" --output-on-failure --timeout 600 2>&1 \
    | tee "$logs/ctest.log"
  local rc=${PIPESTATUS[0]}
  count_ctest
  return "$rc"
}

run_vitest() {
  (cd web && npx vitest run --reporter=default --reporter=json \
    --outputFile.json="$logs/vitest.json")
  local rc=$?
  count_json "$logs/vitest.json" 'console.log(r.numPassedTests+" "+(r.numFailedTests))'
  return "$rc"
}

run_playwright() {
  local port
  port=$(node -e "const s=require('net').createServer();s.listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close()})")
  (cd web && TESSALY_E2E_PORT=$port PLAYWRIGHT_JSON_OUTPUT_NAME="$logs/e2e.json" \
    npx playwright test --reporter=list,json)
  local rc=$?
  count_json "$logs/e2e.json" \
    'const s=r.stats;console.log(s.expected+" "+(s.unexpected+s.flaky))'
  return "$rc"
}

parts=("$@")
((${#parts[@]})) || parts=(core service host web e2e)
want() { [[ " ${parts[*]} " == *" $1 "* ]]; }
for part in "${parts[@]}"; do
  case $part in
    core | service | host | web | e2e) ;;
    *) echo "test.sh: unknown part $part (core, service, host, web, e2e)" >&2; exit 2 ;;
  esac
done

# One CTest run for all three folders keeps both cores busy until its last test.
if want core && want service && want host; then
  suite "CTest: core, service, host" run_ctest
else
  for part in core service host; do
    want $part && suite "CTest: $part" run_ctest $part
  done
fi
if want web; then
  suite "Vitest: web" run_vitest
  suite "ESLint: web" bash -c 'cd web && npx eslint . && echo "ESLint: no problems"'
fi
want e2e && suite "Playwright: end to end in Chromium" run_playwright

echo
if ((${#broken[@]})); then
  echo "Failed suites: ${broken[*]}"
  ((failed > 0)) || failed=${#broken[@]}
fi
echo "total: $passed passed, $failed failed"
((${#broken[@]} == 0))
