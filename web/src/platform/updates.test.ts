import { describe, expect, it, vi } from 'vitest';
import { memorySettingsStorage } from '../shell/settings/storage';
import {
  autoCheckForUpdate,
  checkForUpdate,
  compareVersions,
  IGNORED_VERSION_KEY,
  LAST_CHECK_KEY,
  manualCheckForUpdate,
  updatePlatformKey,
  type UpdateCheckDeps,
} from './updates';

describe('compareVersions', () => {
  it.each([
    ['0.3.0', '0.2.7', 1],
    ['0.2.10', '0.2.9', 1],
    ['0.2.7', '0.2.7', 0],
    [' 0.2.7 ', '0.2.7', 0],
    ['0.2.7', '1.0.0', -1],
    ['1.0', '0.2.7', 0],
    ['1.0.0.1', '0.2.7', 0],
    ['v1.0.0', '0.2.7', 0],
    ['1.0.0', '', 0],
    ['1.-1.0', '0.2.7', 0],
  ])('%j against %j gives %i', (a, b, sign) => {
    expect(compareVersions(a, b)).toBe(sign);
  });
});

describe('updatePlatformKey', () => {
  it.each([
    ['Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit', 'Linux armv8l', 'android'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'Win32', 'windows'],
    ['Mozilla/5.0', 'Win32', 'windows'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5)', 'MacIntel', 'macos'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'Linux x86_64', null],
  ])('%s on %s', (agent, platform, key) => {
    expect(updatePlatformKey(agent, platform)).toBe(key);
  });
});

const HOUR = 3_600_000;
const NOW = Date.UTC(2026, 11, 16, 8);

function deps(overrides: Partial<UpdateCheckDeps> = {}, stored: Record<string, string> = {}) {
  const storage = memorySettingsStorage(stored);
  const fetchLatest = vi.fn(async () => ({
    windows: {
      version: '0.3.0',
      url: 'https://dl.example.cn/t.exe',
      force: false,
      notes: '新功能',
    },
    macos: { version: '0.2.7', url: 'https://dl.example.cn/t.dmg', force: false, notes: '' },
  }));
  const all: UpdateCheckDeps = {
    platformKey: 'windows',
    fetchLatest,
    appVersion: async () => '0.2.7',
    storage,
    now: () => NOW,
    ...overrides,
  };
  return { deps: all, storage, fetchLatest };
}

describe('checkForUpdate', () => {
  it('offers only a strictly newer entry of this device', async () => {
    expect(await checkForUpdate(deps().deps, true)).toEqual({
      entry: {
        version: '0.3.0',
        url: 'https://dl.example.cn/t.exe',
        force: false,
        notes: '新功能',
      },
      currentVersion: '0.2.7',
    });
    expect(await checkForUpdate(deps({ platformKey: 'macos' }).deps, true)).toBeNull();
    expect(await checkForUpdate(deps({ platformKey: 'android' }).deps, true)).toBeNull();
  });

  it('makes no request where no entry applies', async () => {
    const { deps: d, fetchLatest } = deps({ platformKey: null });
    expect(await checkForUpdate(d, true)).toBeNull();
    expect(fetchLatest).not.toHaveBeenCalled();
  });

  it('skips a postponed version unless it is forced or the check ignores postponing', async () => {
    const postponed = { [IGNORED_VERSION_KEY]: '0.3.0' };
    expect(await checkForUpdate(deps({}, postponed).deps, true)).toBeNull();
    expect(await manualCheckForUpdate(deps({}, postponed).deps)).not.toBeNull();
    const forced = deps(
      {
        fetchLatest: async () => ({
          windows: { version: '0.3.0', url: 'https://x.cn', force: true, notes: '' },
        }),
      },
      postponed,
    );
    expect((await checkForUpdate(forced.deps, true))?.entry.force).toBe(true);
  });

  it('passes failures on to the manual check', async () => {
    const failing = deps({ fetchLatest: () => Promise.reject(new Error('offline')) }).deps;
    await expect(manualCheckForUpdate(failing)).rejects.toThrow('offline');
    const noVersion = deps({ appVersion: () => Promise.reject(new Error('no host')) }).deps;
    await expect(manualCheckForUpdate(noVersion)).rejects.toThrow('no host');
  });
});

describe('autoCheckForUpdate', () => {
  it('asks at most once per 24 hours and records every attempt', async () => {
    const recent = deps({}, { [LAST_CHECK_KEY]: String(NOW - 23 * HOUR) });
    expect(await autoCheckForUpdate(recent.deps)).toBeNull();
    expect(recent.fetchLatest).not.toHaveBeenCalled();
    expect(recent.storage.items.get(LAST_CHECK_KEY)).toBe(String(NOW - 23 * HOUR));

    const dueCases: Record<string, string>[] = [
      {},
      { [LAST_CHECK_KEY]: String(NOW - 25 * HOUR) },
      { [LAST_CHECK_KEY]: 'x' },
    ];
    for (const stored of dueCases) {
      const due = deps({}, stored);
      expect((await autoCheckForUpdate(due.deps))?.entry.version).toBe('0.3.0');
      expect(due.storage.items.get(LAST_CHECK_KEY)).toBe(String(NOW));
    }
  });

  it('is silent on failure and still records the time', async () => {
    const failing = deps({ fetchLatest: () => Promise.reject(new Error('offline')) });
    expect(await autoCheckForUpdate(failing.deps)).toBeNull();
    expect(failing.storage.items.get(LAST_CHECK_KEY)).toBe(String(NOW));
  });

  it('survives a storage that refuses reads and writes', async () => {
    const broken = deps({
      storage: {
        getItem: () => {
          throw new Error('denied');
        },
        setItem: () => {
          throw new Error('denied');
        },
      },
    });
    expect((await autoCheckForUpdate(broken.deps))?.entry.version).toBe('0.3.0');
  });
});
