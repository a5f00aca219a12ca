// The service's public settings, read once at start: the synchronisation poll interval and the
// version of the holiday table the service offers. Whatever goes wrong (no network, an error
// answer, a missing or non-positive value), the interval is 10 seconds and no table is offered.
export const DEFAULT_POLL_INTERVAL_SECONDS = 10;
export const POLL_INTERVAL_KEY = 'sync_interval_seconds';
export const HOLIDAY_TABLE_VERSION_KEY = 'holiday_table_version';

export interface PublicSettings {
  pollIntervalSeconds: number;
  /** False when the service could not be read and the defaults stand. */
  fromService: boolean;
  /** The version of the holiday table the service offers; null when it names none. */
  holidayTableVersion: number | null;
}

function holidayTableVersionFrom(data: unknown): number | null {
  if (typeof data !== 'object' || data === null) return null;
  const value = (data as Record<string, unknown>)[HOLIDAY_TABLE_VERSION_KEY];
  return typeof value === 'number' && Number.isInteger(value) && value > 0 ? value : null;
}

export function pollIntervalFrom(data: unknown): number | null {
  if (typeof data !== 'object' || data === null) return null;
  const value = (data as Record<string, unknown>)[POLL_INTERVAL_KEY];
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : null;
}

export async function fetchPublicSettings(
  baseUrl: string,
  fetchImpl: typeof fetch = fetch,
  timeoutMs = 10_000,
): Promise<PublicSettings> {
  try {
    const response = await fetchImpl(`${baseUrl}/settings/public`, {
      signal: AbortSignal.timeout(timeoutMs),
      headers: { Accept: 'application/json' },
    });
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    const body = (await response.json()) as { data?: unknown };
    const interval = pollIntervalFrom(body.data);
    return {
      pollIntervalSeconds: interval ?? DEFAULT_POLL_INTERVAL_SECONDS,
      fromService: interval !== null,
      holidayTableVersion: holidayTableVersionFrom(body.data),
    };
  } catch {
    return {
      pollIntervalSeconds: DEFAULT_POLL_INTERVAL_SECONDS,
      fromService: false,
      holidayTableVersion: null,
    };
  }
}

const once = new Map<string, Promise<PublicSettings>>();

/** The public settings of the service at `baseUrl`, fetched once per page for every reader. */
export function publicSettingsOnce(baseUrl: string): Promise<PublicSettings> {
  let settings = once.get(baseUrl);
  if (!settings) {
    settings = fetchPublicSettings(baseUrl);
    once.set(baseUrl, settings);
  }
  return settings;
}
