// For tests: the tables of cases in core/testdata that the native tests answer too, and the wasm
// build loaded from its bytes (Node's loader cannot fetch a file address).
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { initCore } from './module';

// Resolved from this file's path as text: jsdom replaces the URL class, so no URL objects here.
const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

export function loadCases<T>(file: string): T {
  return JSON.parse(readFileSync(resolve(repoRoot, 'core/testdata', file), 'utf8')) as T;
}

export function initCoreForTests(): Promise<void> {
  const dir = process.env.TESSALY_WASM_DIR ?? resolve(repoRoot, 'build/wasm/core');
  return initCore({ wasmBinary: readFileSync(resolve(dir, 'tessaly-core.wasm')) });
}
