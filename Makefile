# The two commands that matter: `make run` and `make test`. Both install what is missing first.
SHELL := /bin/bash
.DEFAULT_GOAL := run

.PHONY: setup wasm web native build run test bench fuzz lint format clean \
  test-core test-service test-host test-web test-e2e

setup:
	@tools/setup.sh

wasm: setup
	@tools/build.sh wasm

web: wasm
	@tools/build.sh web

native: web
	@tools/build.sh native

build: native

run: build
	@tools/run.sh

test: build
	@tools/test.sh

# One part each, building only what that part needs: a C++ change never runs the interface build,
# and an interface change rebuilds no C++ but the host, which embeds it.
test-core: setup
	@tools/build.sh core
	@tools/test.sh core

test-service: setup
	@tools/build.sh service
	@tools/test.sh service

test-host: setup
	@tools/build.sh wasm web host
	@tools/test.sh host

# Vitest loads the wasm core from build/wasm/core and runs its synchronisation tests against a real
# tessaly-server.
test-web: setup
	@tools/build.sh wasm server
	@tools/test.sh web

test-e2e: setup
	@tools/build.sh wasm web server
	@tools/test.sh e2e

bench: build
	@tools/bench.sh

# libFuzzer builds of core/fuzz/*_fuzz.cpp with clang; FUZZ_SECONDS each.
FUZZ_SECONDS ?= 30
fuzz: setup
	@CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DTESSALY_FUZZ=ON -DTESSALY_SANITIZE=OFF -DTESSALY_TESTS=ON \
	  -DTESSALY_SERVICE=OFF -DTESSALY_HOST=OFF -DTESSALY_BENCH=OFF >/dev/null
	@cmake --build build/fuzz
	@for f in build/fuzz/core/*_fuzz; do \
	  name=$$(basename $$f _fuzz); mkdir -p build/fuzz/corpus/$$name; \
	  echo "fuzzing $$name for $(FUZZ_SECONDS) s"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) build/fuzz/corpus/$$name core/fuzz/corpus/$$name || exit 1; \
	done

lint: setup
	@cd web && npx eslint . && npx prettier --check . && npx tsc --noEmit -p .
	@clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

format: setup
	@cd web && npx prettier --write . >/dev/null
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build web/dist
