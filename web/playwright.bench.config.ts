import { defineConfig } from '@playwright/test';
import base from './playwright.config';

// Benchmarks drive the real page in Chromium and print their figures; they assert nothing about
// speed. `make bench` runs them.
export default defineConfig({
  ...base,
  testDir: 'bench',
  testMatch: '**/*.bench.ts',
  timeout: 300_000,
});
