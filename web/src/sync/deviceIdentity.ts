// The identity this device presents with sign-in and e-mail verification: a stable random id, the
// kind of platform, and a readable name.
import type { PlatformKind } from '../platform/host';

export const DEVICE_ID_KEY = 'calendar.deviceId';

export interface DeviceIdentity {
  device_id: string;
  device_type: PlatformKind;
  device_name: string;
}

const UUID_PATTERN = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;

export function isDeviceUuid(value: unknown): value is string {
  return typeof value === 'string' && UUID_PATTERN.test(value);
}

/** A random version-4 UUID, from the cryptographic source when there is one. */
export function randomUuid(random: Crypto | undefined = globalThis.crypto): string {
  if (random?.randomUUID) return random.randomUUID();
  const bytes = new Uint8Array(16);
  if (random?.getRandomValues) random.getRandomValues(bytes);
  else for (let i = 0; i < 16; i++) bytes[i] = Math.floor(Math.random() * 256);
  bytes[6] = (bytes[6]! & 0x0f) | 0x40;
  bytes[8] = (bytes[8]! & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

let memoryDeviceId: string | null = null;

/** The stored device id, made and stored when missing or not a proper UUID. The settings
 * storage is tried first, then the session storage, then one id kept for this process. */
export function deviceId(
  storages: (Pick<Storage, 'getItem' | 'setItem'> | undefined)[] = defaultStorages(),
): string {
  for (const storage of storages) {
    try {
      if (!storage) continue;
      const stored = storage.getItem(DEVICE_ID_KEY);
      if (isDeviceUuid(stored)) return stored;
      const made = randomUuid();
      storage.setItem(DEVICE_ID_KEY, made);
      return made;
    } catch {
      // this storage cannot be used; try the next
    }
  }
  memoryDeviceId ??= randomUuid();
  return memoryDeviceId;
}

function defaultStorages(): (Storage | undefined)[] {
  const out: (Storage | undefined)[] = [];
  try {
    out.push(globalThis.localStorage);
  } catch {
    out.push(undefined);
  }
  try {
    out.push(globalThis.sessionStorage);
  } catch {
    out.push(undefined);
  }
  return out;
}

function systemName(agent: string, platform: string): string {
  if (/win/i.test(platform) || /windows/i.test(agent)) return 'Windows';
  if (/mac/i.test(platform) || /macintosh|mac os x/i.test(agent)) return 'macOS';
  if (/linux|x11|cros/i.test(platform) || /linux|x11|cros/i.test(agent)) return 'Linux';
  return '未知';
}

function androidModel(agent: string): string | null {
  const m = /Android[^;)]*;\s*([^;)]+?)(?:\s+Build\/[^;)]*)?\)/i.exec(agent);
  const model = m?.[1]?.trim();
  return model && model !== 'K' && !/^wv$/i.test(model) ? model : null;
}

function iosDevice(agent: string): string | null {
  const m = /\b(iPad|iPhone|iPod)\b/.exec(agent);
  return m?.[1] ?? null;
}

function browserName(agent: string): string {
  if (/Edg\//.test(agent)) return 'Edge';
  if (/Firefox\//.test(agent)) return 'Firefox';
  if (/Chrome\/|CriOS\//.test(agent)) return 'Chrome';
  if (/Safari\//.test(agent)) return 'Safari';
  return '浏览器';
}

/** "桌面端 · Linux", "安卓 · Pixel 8", "iPhone", "Chrome · macOS", … */
export function deviceName(kind: PlatformKind, agent: string, platform = ''): string {
  if (kind === 'desktop') return `桌面端 · ${systemName(agent, platform)}`;
  if (kind === 'android') {
    const model = androidModel(agent);
    return model ? `安卓 · ${model}` : '安卓设备';
  }
  const ios = iosDevice(agent);
  let where: string;
  if (/android/i.test(agent)) where = androidModel(agent) ?? '安卓';
  else if (ios) where = ios;
  else where = systemName(agent, platform);
  return `${browserName(agent)} · ${where}`;
}
