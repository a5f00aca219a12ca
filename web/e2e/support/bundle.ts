// Runs the interface's own modules in a real page of the served origin without adding anything
// to the production bundle: a module is bundled on the fly into one script that publishes it as a
// global (`window.TessalyStore`, `window.TessalyCore`), and a test or benchmark injects it into
// the page it drives. Assets such as the wasm core are inlined into the script.
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from '@playwright/test';
import { build } from 'vite';

export type StoreModule = typeof import('../../src/store');
export type CoreModule = typeof import('../../src/core');

declare global {
  interface Window {
    TessalyStore: StoreModule;
    TessalyCore: CoreModule;
  }
}

const bundles = new Map<string, Promise<string>>();

async function bundle(entry: string, name: string): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: 'warn',
    publicDir: false,
    root: fileURLToPath(new URL('../..', import.meta.url)),
    resolve: {
      alias: {
        '@tessaly/core-wasm':
          process.env.TESSALY_WASM_DIR ??
          fileURLToPath(new URL('../../../build/wasm/core', import.meta.url)),
      },
    },
    build: {
      write: false,
      emptyOutDir: false,
      outDir: join(tmpdir(), `tessaly-${name}-bundle`),
      target: 'es2022',
      lib: {
        entry: fileURLToPath(new URL(`../../${entry}`, import.meta.url)),
        formats: ['iife'],
        name,
      },
    },
  });
  const outputs = Array.isArray(result) ? result : [result];
  for (const out of outputs) {
    if (!('output' in out)) continue;
    const chunk = out.output.find((file) => file.type === 'chunk');
    if (chunk && chunk.type === 'chunk') return chunk.code;
  }
  throw new Error(`bundling ${entry} produced no script`);
}

/**
 * Makes the module `entry` (a path under web/, e.g. "src/focus/ambienceGraph.ts") available in the
 * page as `window[name]`; call again after every navigation.
 */
export async function injectModule(page: Page, entry: string, name: string): Promise<void> {
  let code = bundles.get(name);
  if (!code) {
    code = bundle(entry, name);
    bundles.set(name, code);
  }
  await page.addScriptTag({ content: await code });
}

/** Makes `window.TessalyStore` available in the page; call again after every navigation. */
export function injectStore(page: Page): Promise<void> {
  return injectModule(page, 'src/store/index.ts', 'TessalyStore');
}

/** Makes `window.TessalyCore` (the typed core facade) available; await its initCore() first. */
export function injectCore(page: Page): Promise<void> {
  return injectModule(page, 'src/core/index.ts', 'TessalyCore');
}
