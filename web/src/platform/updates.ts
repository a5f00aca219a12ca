// Update checks: which entry of the service's latest-version list applies to this device, whether
// it is newer than the running build, and how often the automatic check may ask.
//
//   compareVersions('0.2.10', '0.2.9')  →  1   (numeric per part, not text order)
//   compareVersions('1.0', '0.2.7')     →  0   (not three parts: counted as equal, never offered)
import type { SettingsStorage } from '../shell/settings/storage';

export interface LatestEntry {
  version: string;
  url: string;
  /** The installed version is too old to keep using. */
  force: boolean;
  /** Shown as written, line breaks kept. */
  notes: string;
}

export type UpdatePlatformKey = 'android' | 'windows' | 'macos';

export type LatestVersions = Partial<Record<UpdatePlatformKey, LatestEntry>>;

export interface UpdateOffer {
  entry: LatestEntry;
  currentVersion: string;
}

export const LAST_CHECK_KEY = 'update.lastCheckAt';
export const IGNORED_VERSION_KEY = 'update.ignoredVersion';
export const AUTO_CHECK_INTERVAL_MS = 86_400_000;

const VERSION = /^(\d+)\.(\d+)\.(\d+)$/;

/** Sign of a − b over three dot-separated numbers; 0 when either text is not of that form. */
export function compareVersions(a: string, b: string): number {
  const left = VERSION.exec(a.trim());
  const right = VERSION.exec(b.trim());
  if (!left || !right) return 0;
  for (let part = 1; part <= 3; part++) {
    const difference = Number(left[part]) - Number(right[part]);
    if (difference !== 0) return Math.sign(difference);
  }
  return 0;
}

/** The latest-version entry that applies to a device, or null when none does (no check made). */
export function updatePlatformKey(userAgent: string, platform: string): UpdatePlatformKey | null {
  if (/android/i.test(userAgent)) return 'android';
  if (/^win/i.test(platform) || /windows/i.test(userAgent)) return 'windows';
  if (/mac/i.test(platform) || /macintosh/i.test(userAgent)) return 'macos';
  return null;
}

/** Reads one entry of the answer; anything not shaped like an entry counts as missing. */
export function latestEntryOf(data: unknown, key: UpdatePlatformKey): LatestEntry | null {
  if (typeof data !== 'object' || data === null) return null;
  const entry = (data as Record<string, unknown>)[key];
  if (typeof entry !== 'object' || entry === null) return null;
  const { version, url, force, notes } = entry as Record<string, unknown>;
  if (typeof version !== 'string' || typeof url !== 'string') return null;
  return {
    version,
    url,
    force: force === true,
    notes: typeof notes === 'string' ? notes : '',
  };
}

export interface UpdateCheckDeps {
  /** Null outside a host, or where no latest-version entry applies. */
  platformKey: UpdatePlatformKey | null;
  /** The `data` of GET /app/latest. */
  fetchLatest: () => Promise<unknown>;
  appVersion: () => Promise<string>;
  storage: SettingsStorage;
  now: () => number;
}

function readSetting(storage: SettingsStorage, key: string): string | null {
  try {
    return storage.getItem(key);
  } catch {
    return null;
  }
}

function writeSetting(storage: SettingsStorage, key: string, value: string) {
  try {
    storage.setItem(key, value);
  } catch {
    // A storage that refuses writes only means the next start asks again.
  }
}

/** Remembers that the user put off `version`; the automatic check will not offer it again. */
export function postponeVersion(storage: SettingsStorage, version: string) {
  writeSetting(storage, IGNORED_VERSION_KEY, version);
}

/** The newer version for this device, or null. Fails when the list or the version cannot be read. */
export async function checkForUpdate(
  deps: UpdateCheckDeps,
  respectPostponed: boolean,
): Promise<UpdateOffer | null> {
  const key = deps.platformKey;
  if (!key) return null;
  const [latest, currentVersion] = await Promise.all([deps.fetchLatest(), deps.appVersion()]);
  const entry = latestEntryOf(latest, key);
  if (!entry || compareVersions(entry.version, currentVersion) <= 0) return null;
  if (
    respectPostponed &&
    !entry.force &&
    readSetting(deps.storage, IGNORED_VERSION_KEY) === entry.version
  ) {
    return null;
  }
  return { entry, currentVersion };
}

/** At most once per 24 hours across starts; every failure is silent. */
export async function autoCheckForUpdate(deps: UpdateCheckDeps): Promise<UpdateOffer | null> {
  const last = Number(readSetting(deps.storage, LAST_CHECK_KEY) ?? 0);
  if (Number.isFinite(last) && deps.now() - last < AUTO_CHECK_INTERVAL_MS) return null;
  let offer: UpdateOffer | null = null;
  try {
    offer = await checkForUpdate(deps, true);
  } catch {
    offer = null;
  }
  writeSetting(deps.storage, LAST_CHECK_KEY, String(deps.now()));
  return offer;
}

/** Always asks, offers postponed versions too, and passes a failed query on. */
export function manualCheckForUpdate(deps: UpdateCheckDeps): Promise<UpdateOffer | null> {
  return checkForUpdate(deps, false);
}
