// The statutory holiday table in use on this device. The core is built with the schedules
// published so far; when the account service offers a newer table (its version in the public
// settings), the device fetches it, makes it the core's table and keeps its text, so the next
// start uses it before any network answer. The calendar's cells read marks through the core and
// recompute when `useHolidayTableVersion` changes.
import { useMemo } from 'react';
import { create } from 'zustand';
import { gridCells, holidayTableInfo, installHolidayTable, type GridCell } from '../core';
import { browserSettingsStorage, type SettingsStorage } from '../shell/settings';

export const HOLIDAY_TABLE_KEY = 'calendar.holidays.table';

interface HolidayTableState {
  /** The version of the table in use, 0 until the device's own table has been looked at. */
  version: number;
}

export const useHolidayTableStore = create<HolidayTableState>(() => ({ version: 0 }));

/** The version of the table in use; cells that show marks recompute when it changes. */
export function useHolidayTableVersion(): number {
  return useHolidayTableStore((s) => s.version);
}

/** The Chinese-calendar cells of `days` in one call, worked out again when a newer holiday table
 * changes the marks of days already shown. */
export function useGridCells(days: readonly string[]): GridCell[] {
  const version = useHolidayTableVersion();
  return useMemo(() => {
    void version;
    return gridCells(days) ?? [];
  }, [days, version]);
}

function settle(): void {
  useHolidayTableStore.setState({ version: holidayTableInfo().version });
}

/** Installs the table this device kept from the service; a kept text that no longer reads is
 * dropped, and the built-in table stays. */
export function installKeptHolidayTable(storage: SettingsStorage = browserSettingsStorage): void {
  try {
    const kept = storage.getItem(HOLIDAY_TABLE_KEY);
    if (kept) installHolidayTable(kept);
  } catch {
    try {
      storage.setItem(HOLIDAY_TABLE_KEY, '');
    } catch {
      // Storage that cannot be written keeps nothing anyway.
    }
  }
  settle();
}

export interface HolidayRefreshOptions {
  baseUrl: string;
  /** The version the service offers, from its public settings; null when it named none. */
  offered: number | null;
  fetchImpl?: typeof fetch;
  storage?: SettingsStorage;
  timeoutMs?: number;
}

/**
 * Fetches and installs the service's table when it is newer than the one in use. Resolves to
 * whether a table was installed; a failed fetch or a malformed table changes nothing (the next
 * start tries again).
 */
export async function refreshHolidayTable({
  baseUrl,
  offered,
  fetchImpl = (...a) => fetch(...a),
  storage = browserSettingsStorage,
  timeoutMs = 10_000,
}: HolidayRefreshOptions): Promise<boolean> {
  if (offered === null || offered <= holidayTableInfo().version) return false;
  try {
    const response = await fetchImpl(`${baseUrl}/settings/holidays`, {
      signal: AbortSignal.timeout(timeoutMs),
    });
    if (!response.ok) return false;
    const text = await response.text();
    if (!installHolidayTable(text).installed) return false;
    try {
      storage.setItem(HOLIDAY_TABLE_KEY, text);
    } catch {
      // Installed for this run; without storage the next start fetches it again.
    }
    return true;
  } catch {
    return false;
  } finally {
    settle();
  }
}
