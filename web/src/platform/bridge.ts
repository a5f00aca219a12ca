// The platform services the shell uses, bound to this page: the host's channel when there is
// one, the account service's latest-version list and the device's settings storage.
import { browserSettingsStorage, type SettingsStorage } from '../shell/settings/storage';
import { appVersion, hostChannel, openExternal, platformKind } from './host';
import {
  autoCheckForUpdate,
  manualCheckForUpdate,
  postponeVersion,
  updatePlatformKey,
  type UpdateCheckDeps,
} from './updates';

export interface PlatformBridge {
  deps: UpdateCheckDeps;
  autoCheck: () => ReturnType<typeof autoCheckForUpdate>;
  manualCheck: () => ReturnType<typeof manualCheckForUpdate>;
  postpone: (version: string) => void;
}

export function platformBridge(
  fetchLatest: () => Promise<unknown>,
  storage: SettingsStorage = browserSettingsStorage,
): PlatformBridge {
  const channel = hostChannel();
  const nav = globalThis.navigator;
  const deps: UpdateCheckDeps = {
    platformKey: channel ? updatePlatformKey(nav?.userAgent ?? '', nav?.platform ?? '') : null,
    fetchLatest,
    appVersion: () =>
      channel ? appVersion(channel) : Promise.reject(new Error('not inside a host')),
    storage,
    now: () => Date.now(),
  };
  return {
    deps,
    autoCheck: () => autoCheckForUpdate(deps),
    manualCheck: () => manualCheckForUpdate(deps),
    postpone: (version) => postponeVersion(storage, version),
  };
}

export { hostChannel, openExternal, platformKind };
