import { beforeAll, describe, expect, it } from 'vitest';
import { holidayMark, holidayTableInfo } from '../core';
import { initCoreForTests } from '../core/testCases';
import { memorySettingsStorage } from '../shell/settings';
import {
  HOLIDAY_TABLE_KEY,
  installKeptHolidayTable,
  refreshHolidayTable,
  useHolidayTableStore,
} from './holidayTable';

beforeAll(initCoreForTests);

// Tables a service might publish: each test uses a newer version than the last, since the one
// in use only ever moves forward within a page.
let next = 0;
function published(year: number): { text: string; version: number } {
  const version = holidayTableInfo().version + ++next;
  return {
    version,
    text: `tessaly-holidays 1\nversion ${version}\nyear ${year}\nrest ${year}-10-01 ${year}-10-07 国庆节\n`,
  };
}

function serving(text: string, status = 200) {
  const asked: string[] = [];
  const fetchImpl: typeof fetch = (input) => {
    asked.push(String(input));
    return Promise.resolve(new Response(text, { status }));
  };
  return { asked, fetchImpl };
}

describe('refreshHolidayTable', () => {
  it('installs and keeps a newer table, and the calendar learns its version', async () => {
    const table = published(2090);
    const storage = memorySettingsStorage();
    const { asked, fetchImpl } = serving(table.text);
    expect(holidayMark('2090-10-01')).toBeNull();
    const installed = await refreshHolidayTable({
      baseUrl: 'http://s/api/v1',
      offered: table.version,
      fetchImpl,
      storage,
    });
    expect(installed).toBe(true);
    expect(asked).toEqual(['http://s/api/v1/settings/holidays']);
    expect(holidayMark('2090-10-01')).toEqual({ kind: 'rest', name: '国庆节' });
    expect(storage.getItem(HOLIDAY_TABLE_KEY)).toBe(table.text);
    expect(useHolidayTableStore.getState().version).toBe(table.version);
  });

  it('asks nothing when the offered table is not newer or none is offered', async () => {
    for (const offered of [holidayTableInfo().version, null]) {
      const { asked, fetchImpl } = serving('unused');
      expect(await refreshHolidayTable({ baseUrl: 'http://s', offered, fetchImpl })).toBe(false);
      expect(asked).toEqual([]);
    }
  });

  it.each([
    ['a malformed table', 'tessaly-holidays 1\nversion 99999999\nyear 2091\nholiday\n', 200],
    ['an error answer', '{"message":"x"}', 500],
  ])('keeps the table in use after %s', async (_name, body, status) => {
    const before = holidayTableInfo().version;
    const storage = memorySettingsStorage();
    const { fetchImpl } = serving(body, status);
    const installed = await refreshHolidayTable({
      baseUrl: 'http://s',
      offered: before + 100,
      fetchImpl,
      storage,
    });
    expect(installed).toBe(false);
    expect(holidayTableInfo().version).toBe(before);
    expect(storage.getItem(HOLIDAY_TABLE_KEY)).toBeNull();
  });
});

describe('installKeptHolidayTable', () => {
  it('installs the table kept by an earlier run', () => {
    const table = published(2092);
    installKeptHolidayTable(memorySettingsStorage({ [HOLIDAY_TABLE_KEY]: table.text }));
    expect(holidayMark('2092-10-03')).toEqual({ kind: 'rest', name: '国庆节' });
    expect(useHolidayTableStore.getState().version).toBe(table.version);
  });

  it('drops a kept text that no longer reads and keeps the table in use', () => {
    const before = holidayTableInfo().version;
    const storage = memorySettingsStorage({ [HOLIDAY_TABLE_KEY]: 'not a table' });
    installKeptHolidayTable(storage);
    expect(storage.getItem(HOLIDAY_TABLE_KEY)).toBe('');
    expect(holidayTableInfo().version).toBe(before);
  });
});
