import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { defineConfig } from '@playwright/test';
import { chromiumLaunch } from './e2e/chromium';

// Each run starts its own tessaly-server on a port of its own with an empty data directory, and
// serves the web build from dist/ (make web).
const port = Number(process.env.TESSALY_E2E_PORT ?? 8797);
const dataDir = join(tmpdir(), `tessaly-e2e-${port}`);
const server = process.env.TESSALY_SERVER ?? '../build/service/tessaly-server';

export default defineConfig({
  testDir: 'e2e',
  testMatch: '**/*.spec.ts',
  fullyParallel: false,
  workers: 1,
  retries: 0,
  timeout: 30_000,
  reporter: [['list']],
  use: {
    baseURL: `http://127.0.0.1:${port}`,
    browserName: 'chromium',
    headless: true,
    launchOptions: chromiumLaunch,
    trace: 'off',
  },
  webServer: {
    command: `rm -rf '${dataDir}' && exec '${server}' --listen 127.0.0.1:${port} --data '${dataDir}' --web dist`,
    url: `http://127.0.0.1:${port}/api/v1/settings/public`,
    reuseExistingServer: false,
    stdout: 'ignore',
    stderr: 'pipe',
    timeout: 30_000,
  },
});
