// The one platform bridge of this page, shared by the root's automatic update check and the
// "版本与更新" dialog, so both read and postpone through the same storage and service.
import { serviceClient } from '../shell/session';
import { platformBridge, type PlatformBridge } from './bridge';

let bridge: PlatformBridge | null = null;

export function pagePlatformBridge(): PlatformBridge {
  bridge ??= platformBridge(() => serviceClient.get('/app/latest'));
  return bridge;
}
