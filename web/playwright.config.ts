import { defineConfig } from '@playwright/test';
import { chromiumLaunch } from './e2e/chromium';
import {
  e2eDataDir as dataDir,
  e2ePort as port,
  writePublishedHolidayTable,
} from './e2e/support/server';

// Each run starts its own tessaly-server on a port of its own with an empty data directory, and
// serves the web build from dist/ (make web). Every test registers accounts of its own from
// this one address, so the per-address limits are raised.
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
    command: `rm -rf '${dataDir}' && exec '${server}' --listen 127.0.0.1:${port} --data '${dataDir}' --web dist --rate-limit-scale 100 --holiday-table '${writePublishedHolidayTable()}'`,
    url: `http://127.0.0.1:${port}/api/v1/settings/public`,
    reuseExistingServer: false,
    stdout: 'ignore',
    stderr: 'pipe',
    timeout: 30_000,
  },
});
