// How the end-to-end tests start Debian's Chromium: headless, without the network chatter a
// closed machine refuses, and (by Playwright's own launch) with a fresh profile each time.
import type { LaunchOptions } from '@playwright/test';

export const chromiumLaunch: LaunchOptions = {
  executablePath: process.env.TESSALY_CHROMIUM ?? '/usr/bin/chromium',
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
};
