// The core loaded from a compilation the page started before the interface's script ran.
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { coreVersion } from './dates';
import { initCore, isCoreReady } from './module';

const dir =
  process.env.TESSALY_WASM_DIR ??
  resolve(dirname(fileURLToPath(import.meta.url)), '../../../build/wasm/core');
const bytes = () => readFileSync(resolve(dir, 'tessaly-core.wasm'));

afterEach(() => {
  globalThis.tessalyCoreCompile = undefined;
  vi.unstubAllGlobals();
});

describe('initCore with an early compilation', () => {
  it('fails rather than waiting when the compilation and its retry fail, then takes a good one', async () => {
    const fetches: unknown[] = [];
    vi.stubGlobal('fetch', (url: unknown) => {
      fetches.push(url);
      return Promise.reject(new TypeError('network down'));
    });
    const dropped = Promise.reject(new TypeError('request dropped'));
    dropped.catch(() => undefined);
    globalThis.tessalyCoreCompile = dropped;
    await expect(initCore()).rejects.toThrow('network down');
    expect(fetches).toHaveLength(1);
    expect(isCoreReady()).toBe(false);

    globalThis.tessalyCoreCompile = WebAssembly.compile(bytes());
    await initCore();
    expect(isCoreReady()).toBe(true);
    expect(coreVersion()).toMatch(/^\d+\.\d+/);
    // The good compilation was used as it was: nothing was fetched for it.
    expect(fetches).toHaveLength(1);
  });
});
