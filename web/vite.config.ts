import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The WebAssembly core is built by CMake into build/wasm/core (make wasm); TESSALY_WASM_DIR
// points elsewhere when needed.
const wasmDir =
  process.env.TESSALY_WASM_DIR ?? fileURLToPath(new URL('../build/wasm/core', import.meta.url));

export default defineConfig({
  plugins: [react()],
  resolve: {
    alias: { '@tessaly/core-wasm': wasmDir },
  },
  server: {
    fs: { allow: ['.', wasmDir] },
    // The dev server forwards the API to a local tessaly-server, so the page can use its own
    // origin as it does when the service serves it.
    proxy: { '/api': 'http://127.0.0.1:8787' },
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
