#!/usr/bin/env bash
# Builds in the order the parts depend on each other. Steps, each incremental:
#   wasm     the core with Emscripten, into build/wasm/core
#   web      the interface into web/dist (Vite), with the wasm core copied beside it into
#            web/dist/core: a core change copies two files and never re-runs Vite
#   native   core, service and host with CMake into build/ (the host embeds web/dist)
#   core, service, host, server
#            only that part of the native build: a folder's libraries, tools and tests, or
#            tessaly-server alone (what the end-to-end tests run)
# `tools/build.sh` with no argument is `wasm web native`. Every step prints how long it took.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export NODE_PATH=/usr/share/nodejs   # em++'s optimiser needs acorn from Debian's node-acorn

build_wasm() {
  if [[ ! -f build/wasm/build.ninja ]]; then
    emcmake cmake -S . -B build/wasm -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTESSALY_TESTS=OFF -DTESSALY_BENCH=OFF >/dev/null
  fi
  cmake --build build/wasm
}

# Vite runs only when something it is made from is newer than its output; the wasm core is not
# among those, since the bundle loads it from core/ at run time.
build_web() {
  local out=web/dist/index.html
  if [[ -f $out ]] && [[ -z $(find web/src web/public web/index.html web/vite.config.ts \
      web/package.json web/package-lock.json web/tsconfig.json product.json \
      -newer "$out" -print -quit 2>/dev/null) ]]; then
    echo "web: up to date"
  else
    (cd web && npm run --silent build)
    touch "$out"
  fi
  copy_core
}

# Copies only what changed, so the host embeds the web build again only when a file did change.
copy_core() {
  local file
  mkdir -p web/dist/core
  for file in tessaly-core.js tessaly-core.wasm; do
    if [[ ! -f build/wasm/core/$file ]]; then
      echo "build.sh: build/wasm/core/$file is missing; run the wasm step first" >&2
      exit 1
    fi
    cmp -s "build/wasm/core/$file" "web/dist/core/$file" || cp "build/wasm/core/$file" web/dist/core/
  done
}

# Configures build/ only when it has never been configured or when the host is wanted but was
# left out; otherwise the build re-runs CMake by itself when a CMakeLists or a globbed folder
# changed. The host needs web/dist, so a first configure without it leaves the host out.
configure_native() {
  local want_host=$1 host=""
  if [[ -f build/build.ninja ]]; then
    host=$(sed -n 's/^TESSALY_HOST:BOOL=//p' build/CMakeCache.txt)
    [[ $want_host == yes && $host != ON ]] || return 0
  fi
  if [[ $want_host == yes || -f web/dist/index.html ]]; then host=ON; else host=OFF; fi
  cmake -S . -B build -G Ninja -DTESSALY_SERVICE=ON -DTESSALY_HOST=$host >/dev/null
}

# build_native [no|yes] [TARGET...]: the whole native build, or the given Ninja targets.
build_native() {
  local want_host=$1
  shift
  configure_native "$want_host"
  if (($#)); then
    cmake --build build --target "$@"
  else
    cmake --build build
  fi
}

# timed LABEL COMMAND...
timed() {
  local label=$1 start=$SECONDS
  shift
  "$@"
  echo "build: $label took $((SECONDS - start)) s"
}

steps=("$@")
((${#steps[@]})) || steps=(wasm web native)
for step in "${steps[@]}"; do
  case $step in
    wasm) timed wasm build_wasm ;;
    web) timed web build_web ;;
    native) timed native build_native yes ;;
    # Ninja's per-folder targets: everything CMake defines in that folder.
    core) timed core build_native no core/all ;;
    service) timed service build_native no service/all ;;
    host) timed host build_native yes host/all ;;
    server) timed tessaly-server build_native no tessaly-server ;;
    *)
      echo "build.sh: unknown step $step (wasm, web, native, core, service, host, server)" >&2
      exit 2
      ;;
  esac
done
