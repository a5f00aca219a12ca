// The service's public settings, read once at start. Only the synchronisation poll interval is
// used; whatever goes wrong (no network, an error answer, a missing or non-positive value), the
// interval is 10 seconds.
export const DEFAULT_POLL_INTERVAL_SECONDS = 10;
export const POLL_INTERVAL_KEY = 'sync_interval_seconds';

export interface PublicSettings {
  pollIntervalSeconds: number;
  /** False when the service could not be read and the defaults stand. */
  fromService: boolean;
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
    };
  } catch {
    return { pollIntervalSeconds: DEFAULT_POLL_INTERVAL_SECONDS, fromService: false };
  }
}
