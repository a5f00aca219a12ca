// Runs the store's own source in a real page of the served origin without adding anything to
// the production bundle: src/store/ is bundled on the fly into one script that publishes the
// module as `window.TessalyStore`, and a test injects it into the page it drives.
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from '@playwright/test';
import { build } from 'vite';

export type StoreModule = typeof import('../../src/store');

declare global {
  interface Window {
    TessalyStore: StoreModule;
  }
}

let bundled: Promise<string> | undefined;

async function bundleStore(): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: 'warn',
    publicDir: false,
    root: fileURLToPath(new URL('../..', import.meta.url)),
    build: {
      write: false,
      emptyOutDir: false,
      outDir: join(tmpdir(), 'tessaly-store-bundle'),
      target: 'es2022',
      lib: {
        entry: fileURLToPath(new URL('../../src/store/index.ts', import.meta.url)),
        formats: ['iife'],
        name: 'TessalyStore',
      },
    },
  });
  const outputs = Array.isArray(result) ? result : [result];
  for (const out of outputs) {
    if (!('output' in out)) continue;
    const chunk = out.output.find((file) => file.type === 'chunk');
    if (chunk && chunk.type === 'chunk') return chunk.code;
  }
  throw new Error('the store bundle produced no script');
}

/** Makes `window.TessalyStore` available in the page; call again after every navigation. */
export async function injectStore(page: Page): Promise<void> {
  bundled ??= bundleStore();
  await page.addScriptTag({ content: await bundled });
}
