#!/usr/bin/env bash
# Builds in the order the parts depend on each other:
#   wasm    the core with Emscripten, into build/wasm/core
#   web     the interface into web/dist (loads the wasm core)
#   native  core, service and host with CMake into build/ (the host embeds web/dist)
# `tools/build.sh` with no argument builds all three. Each step is incremental.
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

# The web build is redone only when something it is made from is newer than its output.
build_web() {
  local out=web/dist/index.html
  if [[ -f $out ]] && [[ -z $(find web/src web/public web/index.html web/vite.config.ts \
      web/package-lock.json web/tsconfig.json build/wasm/core/tessaly-core.js \
      build/wasm/core/tessaly-core.wasm -newer "$out" -print -quit 2>/dev/null) ]]; then
    echo "web: up to date"
    return
  fi
  (cd web && npm run --silent build)
  touch "$out"
}

build_native() {
  cmake -S . -B build -G Ninja -DTESSALY_SERVICE=ON -DTESSALY_HOST=ON >/dev/null
  cmake --build build
}

steps=("$@")
((${#steps[@]})) || steps=(wasm web native)
for step in "${steps[@]}"; do
  case $step in
    wasm) build_wasm ;;
    web) build_web ;;
    native) build_native ;;
    *) echo "build.sh: unknown step $step (wasm, web, native)" >&2; exit 2 ;;
  esac
done
