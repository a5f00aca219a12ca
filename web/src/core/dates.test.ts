// The wasm build answers the same table of cases as the native tests (core/testdata), so the two
// builds of the core cannot drift apart.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';
import {
  addDays,
  coreVersion,
  dayDiff,
  dayOfWeek,
  initCore,
  isValidDateKey,
  toDateKey,
} from './index';

interface CaseTable {
  dayDiff: { a: string; b: string; want: number | null }[];
  addDays: { key: string; n: number; want: string | null }[];
  isValidDateKey: { key: string; want: boolean }[];
  dayOfWeek: { key: string; want: number }[];
}

const table = JSON.parse(
  readFileSync(
    fileURLToPath(new URL('../../../core/testdata/date_key_cases.json', import.meta.url)),
    'utf8',
  ),
) as CaseTable;

const wasmDir =
  process.env.TESSALY_WASM_DIR ??
  fileURLToPath(new URL('../../../build/wasm/core', import.meta.url));

beforeAll(async () => {
  // Node's loader cannot fetch a file address, so the module's bytes are handed over directly.
  await initCore({ wasmBinary: readFileSync(`${wasmDir}/tessaly-core.wasm`) });
});

describe('wasm core answers the shared date-key table', () => {
  it.each(table.dayDiff)('dayDiff($a, $b) = $want', ({ a, b, want }) => {
    expect(dayDiff(a, b)).toBe(want);
  });
  it.each(table.addDays)('addDays($key, $n) = $want', ({ key, n, want }) => {
    expect(addDays(key, n)).toBe(want);
  });
  it.each(table.isValidDateKey)('isValidDateKey($key) = $want', ({ key, want }) => {
    expect(isValidDateKey(key)).toBe(want);
  });
  it.each(table.dayOfWeek)('dayOfWeek($key) = $want', ({ key, want }) => {
    expect(dayOfWeek(key)).toBe(want);
  });
});

describe('the facade', () => {
  it('turns a Date into the key of its local day', () => {
    expect(toDateKey(new Date(2025, 0, 5, 23, 59))).toBe('2025-01-05');
    expect(toDateKey(new Date(2024, 1, 29))).toBe('2024-02-29');
  });
  it('reports the core version and null for malformed keys', () => {
    expect(coreVersion()).toMatch(/^\d+\.\d+\.\d+$/);
    expect(dayOfWeek('not a key')).toBeNull();
    expect(addDays('2025-01-05', Number.NaN)).toBeNull();
  });
});
