import { describe, expect, it } from 'vitest';
import { AUTH_KEY, createAuthStore, loadSession, type LoginResult } from './authStore';
import { deviceId, deviceName, DEVICE_ID_KEY, isDeviceUuid } from './deviceIdentity';
import {
  ServiceClient,
  TransportFailure,
  type Transport,
  type TransportRequest,
} from './serviceClient';

/** A Map-backed settings storage that can be told to fail. */
function memoryStorage(initial: Record<string, string> = {}, failing = false) {
  const map = new Map(Object.entries(initial));
  return {
    map,
    getItem: (k: string) => {
      if (failing) throw new Error('storage unavailable');
      return map.get(k) ?? null;
    },
    setItem: (k: string, v: string) => {
      if (failing) throw new Error('storage unavailable');
      map.set(k, v);
    },
    removeItem: (k: string) => {
      map.delete(k);
    },
  };
}

const RESULT: LoginResult = {
  user_id: 'u1',
  username: '小明',
  email: 'a@b.cn',
  role: 'user',
  device_id: 'd1',
  access_token: 'A1',
  refresh_token: 'R1',
};

function setup(answer: Transport, stored: Record<string, string> = {}) {
  const storage = memoryStorage(stored);
  const sent: TransportRequest[] = [];
  const transport: Transport = (req) => {
    sent.push(req);
    return answer(req);
  };
  const store = createAuthStore({
    storage,
    client: () =>
      new ServiceClient({
        baseUrl: () => 'http://s/api/v1',
        transport,
        tokens: {
          accessToken: () => store.getState().accessToken,
          refresh: () => store.getState().refresh(),
        },
      }),
    identity: () => ({ device_id: 'dev', device_type: 'web', device_name: 'Chrome · Linux' }),
  });
  return { store, storage, sent, transport };
}

const ok = (data: unknown) => () =>
  Promise.resolve({ status: 200, text: JSON.stringify({ data }) });

describe('saved session', () => {
  it.each([
    ['nothing stored', undefined, ''],
    ['text that does not parse', '{nope', ''],
    ['a JSON value that is no object', '"x"', ''],
    [
      'a complete session',
      JSON.stringify({ userId: 'u', username: 'n', accessToken: 'A', refreshToken: 'R' }),
      'A',
    ],
  ])('%s', (_name, raw, token) => {
    const storage = memoryStorage(raw === undefined ? {} : { [AUTH_KEY]: raw });
    expect(loadSession(storage).accessToken).toBe(token);
  });

  it('fills the defaults of missing members', () => {
    const s = loadSession(memoryStorage({ [AUTH_KEY]: '{"userId":"u","accessToken":"A"}' }));
    expect(s).toMatchObject({ email: '', role: 'user', deviceId: '' });
  });

  it('is written after sign-in and removed when a required value goes missing', () => {
    const { store, storage } = setup(ok(null));
    store.getState().loginWithTokens(RESULT);
    expect(JSON.parse(storage.map.get(AUTH_KEY)!)).toMatchObject({
      userId: 'u1',
      accessToken: 'A1',
      refreshToken: 'R1',
    });
    store.getState().loginWithTokens({ ...RESULT, username: '' });
    expect(storage.map.has(AUTH_KEY)).toBe(false);
    expect(store.getState().accessToken).toBe('A1');
  });
});

describe('AuthStore operations', () => {
  it('signs in with the device identity and keeps the result', async () => {
    const { store, sent } = setup(ok(RESULT));
    await store.getState().login('a@b.cn', 'pass1234', 'cap');
    expect(JSON.parse(sent[0]!.body!)).toEqual({
      email: 'a@b.cn',
      password: 'pass1234',
      captcha_id: 'cap',
      device_id: 'dev',
      device_type: 'web',
      device_name: 'Chrome · Linux',
    });
    expect(store.getState()).toMatchObject({ userId: 'u1', deviceId: 'd1', accessToken: 'A1' });
  });

  it('renews the tokens and saves them', async () => {
    const { store, storage, sent } = setup(
      ok({ ...RESULT, access_token: 'A2', refresh_token: 'R2' }),
    );
    store.getState().loginWithTokens(RESULT);
    expect(await store.getState().refresh()).toBe('A2');
    expect(JSON.parse(sent[0]!.body!)).toEqual({ refresh_token: 'R1' });
    expect(JSON.parse(storage.map.get(AUTH_KEY)!)).toMatchObject({ refreshToken: 'R2' });
  });

  it('keeps the session when the renewal cannot reach the service', async () => {
    const { store } = setup(() => Promise.reject(new TransportFailure('down')));
    store.getState().loginWithTokens(RESULT);
    expect(await store.getState().refresh()).toBeNull();
    expect(store.getState().accessToken).toBe('A1');
  });

  it.each([
    ['a 401', { status: 401, text: '{"message":"登录已过期"}' }],
    ['a 400', { status: 400, text: '{}' }],
    ['a 2xx without tokens', { status: 200, text: '{"data":{}}' }],
  ])('signs out when the service refuses the renewal with %s', async (_name, answer) => {
    const { store, storage } = setup(() => Promise.resolve(answer));
    store.getState().loginWithTokens(RESULT);
    expect(await store.getState().refresh()).toBeNull();
    expect(store.getState().accessToken).toBe('');
    expect(storage.map.has(AUTH_KEY)).toBe(false);
  });

  it('does not ask the service without a refresh token', async () => {
    const { store, sent } = setup(ok(RESULT));
    expect(await store.getState().refresh()).toBeNull();
    expect(sent).toHaveLength(0);
  });

  it('renews an expired token once and repeats the request through the client', async () => {
    const { store, transport } = setup((req) => {
      if (req.url.endsWith('/auth/refresh')) return ok({ ...RESULT, access_token: 'A2' })();
      const authorised = req.headers['Authorization'] === 'Bearer A2';
      return Promise.resolve({ status: authorised ? 200 : 401, text: '{"data":1}' });
    });
    store.getState().loginWithTokens(RESULT);
    const client = new ServiceClient({
      baseUrl: () => 'http://s/api/v1',
      transport,
      tokens: {
        accessToken: () => store.getState().accessToken,
        refresh: () => store.getState().refresh(),
      },
    });
    expect(await client.get('/devices')).toBe(1);
    expect(store.getState().accessToken).toBe('A2');
  });
});

describe('device identity', () => {
  it.each([
    ['a valid stored id is kept', '123e4567-e89b-42d3-a456-426614174000', true],
    ['"abc" is replaced', 'abc', false],
    ['a version 6 id is replaced', '123e4567-e89b-62d3-a456-426614174000', false],
    ['a wrong variant is replaced', '123e4567-e89b-42d3-c456-426614174000', false],
  ])('%s', (_name, stored, kept) => {
    const storage = memoryStorage({ [DEVICE_ID_KEY]: stored });
    const id = deviceId([storage]);
    expect(id === stored).toBe(kept);
    expect(isDeviceUuid(id)).toBe(true);
    expect(storage.map.get(DEVICE_ID_KEY)).toBe(id);
  });

  it('falls back to the next storage, then to one id for the process', () => {
    const session = memoryStorage();
    const id = deviceId([memoryStorage({}, true), session]);
    expect(session.map.get(DEVICE_ID_KEY)).toBe(id);
    const a = deviceId([memoryStorage({}, true)]);
    expect(deviceId([undefined])).toBe(a);
  });

  it.each<[Parameters<typeof deviceName>[0], string, string, string]>([
    [
      'desktop',
      'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15',
      'Linux x86_64',
      '桌面端 · Linux',
    ],
    ['desktop', 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'Win32', '桌面端 · Windows'],
    ['desktop', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'MacIntel', '桌面端 · macOS'],
    ['desktop', 'Mozilla/5.0', '', '桌面端 · 未知'],
    ['android', 'Mozilla/5.0 (Linux; Android 14; Pixel 8 Build/AP1A) wv', '', '安卓 · Pixel 8'],
    ['android', 'Mozilla/5.0 (Linux; Android 14; K) AppleWebKit', '', '安卓设备'],
    [
      'web',
      'Mozilla/5.0 (X11; Linux x86_64) Chrome/156.0 Safari/537.36',
      'Linux x86_64',
      'Chrome · Linux',
    ],
    [
      'web',
      'Mozilla/5.0 (Windows NT 10.0) Chrome/120 Safari/537.36 Edg/120',
      'Win32',
      'Edge · Windows',
    ],
    [
      'web',
      'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0) Version/17.0 Mobile Safari/604.1',
      'iPhone',
      'Safari · iPhone',
    ],
    ['web', 'Mozilla/5.0 (Linux; Android 13; SM-S918B) Firefox/120.0', '', 'Firefox · SM-S918B'],
    ['web', 'Lynx/2.8', '', '浏览器 · 未知'],
  ])('%s on %s is named %s', (kind, agent, platform, name) => {
    expect(deviceName(kind, agent, platform)).toBe(name);
  });
});
