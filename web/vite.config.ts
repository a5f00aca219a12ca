import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';
import { build as viteBuild } from 'vite';
import { readFileSync } from 'node:fs';

// The WebAssembly core is built by CMake into build/wasm/core (make wasm); TESSALY_WASM_DIR
// points elsewhere when needed.
const wasmDir =
  process.env.TESSALY_WASM_DIR ?? fileURLToPath(new URL('../build/wasm/core', import.meta.url));

// The version and the account service's default address, shared with the CMake build.
const product = JSON.parse(readFileSync(new URL('../product.json', import.meta.url), 'utf8')) as {
  version: string;
  serviceUrl: string;
};

export default defineConfig({
  plugins: [react(), coreOutsideBundle(), coreEarlyStart(), hostBridgeScript()],
  define: {
    __TESSALY_VERSION__: JSON.stringify(product.version),
    __TESSALY_SERVICE_URL__: JSON.stringify(product.serviceUrl),
  },
  resolve: {
    alias: { '@tessaly/core-wasm': wasmDir },
  },
  server: {
    fs: { allow: ['.', wasmDir] },
    // The dev server forwards the API to a local tessaly-server, so the page can use its own
    // origin as it does when the service serves it.
    proxy: { '/api': new URL(product.serviceUrl).origin },
  },
  build: {
    target: 'es2022',
    assetsInlineLimit: 0,
  },
  test: {
    include: ['src/**/*.test.{ts,tsx}'],
    environment: 'node',
    restoreMocks: true,
  },
});

// ---- The wasm core outside the bundle ----
// The production build does not take the core in: the page loads tessaly-core.js and
// tessaly-core.wasm from /core/, where tools/build.sh copies them into dist/. A core change then
// copies two files instead of re-running this build. Vitest, the dev server and the end-to-end
// helpers' own bundles still resolve the core through the alias above.
const coreWasmUrlModule = '\0tessaly-core-wasm-url';

function coreOutsideBundle(): Plugin {
  // The alias has already replaced the package name with wasmDir by the time this plugin sees it.
  const coreFile = (id: string) => {
    for (const prefix of ['@tessaly/core-wasm/', `${wasmDir}/`]) {
      if (id.startsWith(prefix)) return id.slice(prefix.length);
    }
    return null;
  };
  return {
    name: 'tessaly-core-outside-bundle',
    apply: 'build',
    enforce: 'pre',
    resolveId(id) {
      const file = coreFile(id);
      if (file === 'tessaly-core.js') return { id: '/core/tessaly-core.js', external: 'absolute' };
      if (file === 'tessaly-core.wasm?url') return coreWasmUrlModule;
      return null;
    },
    load(id) {
      return id === coreWasmUrlModule ? "export default '/core/tessaly-core.wasm';" : null;
    },
  };
}

// ---- The core's early start ----
// The built page's first script, core-start.js: a classic script in the head that starts fetching
// and compiling the wasm core at once, while the interface's script is still on its way, and leaves
// the compilation where src/core/module.ts takes it. The core's glue code is fetched from the head
// as well (modulepreload), not once the interface's script has been read.
const CORE_START = `// Starts compiling the wasm core while the interface's script loads (src/core/module.ts).
(function () {
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.compileStreaming !== 'function') return;
  var compiled = WebAssembly.compileStreaming(
    fetch('/core/tessaly-core.wasm', { credentials: 'same-origin' }),
  );
  compiled.catch(function () {});
  self.tessalyCoreCompile = compiled;
})();
`;

function coreEarlyStart(): Plugin {
  return {
    name: 'tessaly-core-early-start',
    apply: 'build',
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: 'core-start.js', source: CORE_START });
    },
    transformIndexHtml: {
      order: 'post',
      handler: () => [
        { tag: 'script', attrs: { src: '/core-start.js', async: true }, injectTo: 'head-prepend' },
        {
          tag: 'link',
          attrs: { rel: 'modulepreload', href: '/core/tessaly-core.js' },
          injectTo: 'head',
        },
      ],
    },
  };
}

// ---- The host bridge script ----
// dist/host-bridge.js, the script every desktop host backend runs in the page before the page's
// own (src/platform/hostBridge.ts): a classic script in a function of its own, built apart from
// the interface's bundle, which it shares nothing with.
function hostBridgeScript(): Plugin {
  return {
    name: 'tessaly-host-bridge',
    apply: 'build',
    async generateBundle() {
      const built = await viteBuild({
        configFile: false,
        logLevel: 'warn',
        build: {
          write: false,
          target: 'es2022',
          minify: false,
          lib: {
            entry: fileURLToPath(new URL('src/platform/hostBridgeScript.ts', import.meta.url)),
            formats: ['iife'],
            name: 'TessalyHostBridge',
            fileName: () => 'host-bridge.js',
          },
          // Strict like the module it comes from, also as a classic script.
          rolldownOptions: { output: { strict: true } },
        },
      });
      const outputs = (Array.isArray(built) ? built : [built]) as { output: unknown[] }[];
      const chunk = outputs
        .flatMap((result) => result.output)
        .find(
          (file): file is { type: 'chunk'; code: string } =>
            (file as { type?: string }).type === 'chunk',
        );
      if (!chunk) throw new Error('the host bridge script was not built');
      this.emitFile({ type: 'asset', fileName: 'host-bridge.js', source: chunk.code });
    },
  };
}
