import { describe, expect, it, vi } from 'vitest';
import {
  buildUrl,
  fetchTransport,
  hostTransport,
  routeFailureDetail,
  isNetworkFailure,
  ServiceClient,
  ServiceError,
  serviceErrorText,
  statusOf,
  type Transport,
  type TransportRequest,
  TransportFailure,
} from './serviceClient';

const BASE = 'http://127.0.0.1:8787/api/v1/';

describe('buildUrl', () => {
  it.each<[string, string | undefined, string, Record<string, unknown> | undefined, string]>([
    [
      'one slash between base and path',
      BASE,
      '/devices',
      undefined,
      'http://127.0.0.1:8787/api/v1/devices',
    ],
    [
      'a path without its slash',
      'http://h/api/v1',
      'devices',
      undefined,
      'http://h/api/v1/devices',
    ],
    ['an absolute address alone', BASE, 'https://x.cn/a', undefined, 'https://x.cn/a'],
    ['no base', '', '/devices', undefined, '/devices'],
    ['list values as key[] pairs', BASE, '/x', { ids: [1, 2] }, `${BASE}x?ids%5B%5D=1&ids%5B%5D=2`],
    [
      'empty values left out',
      BASE,
      '/x',
      { a: '', b: null, c: undefined, d: 0, e: ['', 'k'] },
      `${BASE}x?d=0&e%5B%5D=k`,
    ],
    [
      'form encoding',
      BASE,
      '/search',
      { q: '开会 a&b' },
      `${BASE}search?q=%E5%BC%80%E4%BC%9A+a%26b`,
    ],
    ['appended with & after a ?', BASE, '/x?y=1', { z: 2 }, `${BASE}x?y=1&z=2`],
    ['nothing to append', BASE, '/x', { a: '' }, `${BASE}x`],
  ])('%s', (_name, base, path, query, want) => {
    expect(buildUrl(base, path, query as never)).toBe(want);
  });
});

/** A scripted service: answers by URL path, records every request. */
function fakeService(
  answer: (req: TransportRequest, n: number) => { status: number; text: string },
) {
  const sent: TransportRequest[] = [];
  const transport: Transport = (req) => {
    sent.push(req);
    return Promise.resolve(answer(req, sent.length));
  };
  return { sent, transport };
}

function client(
  transport: Transport,
  tokens: { token: string; refresh?: () => Promise<string | null> },
) {
  let refreshes = 0;
  const c = new ServiceClient({
    baseUrl: () => BASE,
    transport,
    tokens: {
      accessToken: () => tokens.token,
      refresh: () => {
        refreshes += 1;
        return tokens.refresh ? tokens.refresh() : Promise.resolve(null);
      },
    },
  });
  return { c, refreshes: () => refreshes };
}

const json = (status: number, body: unknown) => ({ status, text: JSON.stringify(body) });

describe('ServiceClient requests', () => {
  it('sends JSON with the bearer token and resolves to the envelope data', async () => {
    const { sent, transport } = fakeService(() => json(200, { data: { ok: 1 } }));
    const { c } = client(transport, { token: 'abc' });
    expect(
      await c.request({
        method: 'post',
        path: '/auth/x',
        body: { a: 1 },
        headers: { 'X-N': 5, bad: {} },
      }),
    ).toEqual({ ok: 1 });
    expect(sent[0]).toEqual({
      method: 'POST',
      url: `${BASE}auth/x`,
      headers: { 'X-N': '5', Authorization: 'Bearer abc', 'Content-Type': 'application/json' },
      body: '{"a":1}',
      timeoutMs: 10_000,
    });
  });

  it('keeps a content type the caller set in any letter case, and text bodies unchanged', async () => {
    const { sent, transport } = fakeService(() => ({ status: 204, text: '' }));
    const { c } = client(transport, { token: '' });
    await c.request({
      method: 'PUT',
      path: '/x',
      body: 'raw',
      headers: { 'content-TYPE': 'text/plain' },
    });
    expect(sent[0]?.headers).toEqual({ 'content-TYPE': 'text/plain' });
    expect(sent[0]?.body).toBe('raw');
  });

  it.each([
    [
      'a message from the service',
      json(409, { message: '邮箱已被注册', error_code: 'x' }),
      '邮箱已被注册',
      409,
    ],
    [
      'a 500 with plain text',
      { status: 500, text: 'Internal Server Error' },
      '请求失败，请重试',
      500,
    ],
    ['an error without a message', json(400, { error_code: 'x' }), '请求失败，请重试', 400],
  ])('a failure with %s', async (_name, answer, text, status) => {
    const { transport } = fakeService(() => answer);
    const { c } = client(transport, { token: '' });
    const error = await c.get('/x').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ServiceError);
    expect([serviceErrorText(error), statusOf(error), isNetworkFailure(error)]).toEqual([
      text,
      status,
      false,
    ]);
  });

  it('reports a request without any response as a network failure', async () => {
    const { c } = client(() => Promise.reject(new TransportFailure('refused')), { token: '' });
    const error = await c.get('/x').catch((e: unknown) => e);
    expect([serviceErrorText(error), statusOf(error), isNetworkFailure(error)]).toEqual([
      '无法连接服务器',
      0,
      true,
    ]);
    expect(serviceErrorText(new Error('boom'))).toBe('请求失败，请重试');
  });
});

describe('ServiceClient token renewal', () => {
  it('renews once for three concurrent 401s and repeats each with the new token', async () => {
    let release: (token: string) => void = () => undefined;
    const renewal = new Promise<string | null>((resolve) => (release = resolve));
    const { sent, transport } = fakeService((req) =>
      req.headers['Authorization'] === 'Bearer new' ? json(200, { data: req.url }) : json(401, {}),
    );
    const { c, refreshes } = client(transport, { token: 'old', refresh: () => renewal });
    const calls = Promise.all([c.get('/a'), c.get('/b'), c.get('/c')]);
    await new Promise((r) => setTimeout(r, 0));
    release('new');
    expect(await calls).toEqual([`${BASE}a`, `${BASE}b`, `${BASE}c`]);
    expect(refreshes()).toBe(1);
    expect(sent.filter((r) => r.headers['Authorization'] === 'Bearer new')).toHaveLength(3);
  });

  it('gives a second 401 to the caller without another renewal', async () => {
    const { sent, transport } = fakeService(() => json(401, { message: '登录已过期' }));
    const { c, refreshes } = client(transport, {
      token: 'old',
      refresh: () => Promise.resolve('new'),
    });
    const error = await c.get('/a').catch((e: unknown) => e);
    expect(statusOf(error)).toBe(401);
    expect(refreshes()).toBe(1);
    expect(sent).toHaveLength(2);
  });

  it.each(['/auth/refresh', '/auth/refresh/', '/auth/refresh?x=1'])(
    'never renews a 401 from %s',
    async (path) => {
      const { transport } = fakeService(() => json(401, {}));
      const { c, refreshes } = client(transport, {
        token: 't',
        refresh: () => Promise.resolve('n'),
      });
      await expect(c.post(path, {})).rejects.toBeInstanceOf(ServiceError);
      expect(refreshes()).toBe(0);
    },
  );

  it('shares one renewal between a 401 and an outside caller, and renews again afterwards', async () => {
    let release: (token: string) => void = () => undefined;
    const renewal = new Promise<string | null>((resolve) => (release = resolve));
    let renewals = [renewal, Promise.resolve<string | null>('newer')];
    const { transport } = fakeService((req) =>
      req.headers['Authorization'] === 'Bearer new' ? json(200, { data: 1 }) : json(401, {}),
    );
    const { c, refreshes } = client(transport, {
      token: 'old',
      refresh: () => {
        const [next, ...rest] = renewals;
        renewals = rest;
        return next!;
      },
    });
    const request = c.get('/a');
    await new Promise((r) => setTimeout(r, 0));
    const outside = c.renewAccessToken();
    release('new');
    expect(await Promise.all([request, outside])).toEqual([1, 'new']);
    expect(refreshes()).toBe(1);
    // A refusal found after that renewal ended is a new one.
    expect(await c.renewAccessToken()).toBe('newer');
    expect(refreshes()).toBe(2);
  });

  it('hands the first 401 to the caller when the renewal yields nothing', async () => {
    const { sent, transport } = fakeService(() => json(401, { message: '未登录' }));
    const { c } = client(transport, { token: 't', refresh: () => Promise.reject(new Error('x')) });
    const error = await c.get('/a').catch((e: unknown) => e);
    expect(serviceErrorText(error)).toBe('未登录');
    expect(sent).toHaveLength(1);
  });
});

describe('fetchTransport', () => {
  it('returns status and text, and turns a fetch rejection into a transport failure', async () => {
    const ok = fetchTransport(() => Promise.resolve(new Response('{"data":1}', { status: 201 })));
    expect(await ok({ method: 'GET', url: 'http://x', headers: {}, timeoutMs: 50 })).toEqual({
      status: 201,
      text: '{"data":1}',
    });
    const down = fetchTransport(() => Promise.reject(new TypeError('Failed to fetch')));
    await expect(
      down({ method: 'GET', url: 'http://x', headers: {}, timeoutMs: 50 }),
    ).rejects.toBeInstanceOf(TransportFailure);
  });
});

describe('hostTransport', () => {
  it('carries the request through http_fetch and reads status and body', async () => {
    const calls: [string, unknown][] = [];
    const transport = hostTransport({
      invoke: (method, params) => {
        calls.push([method, params]);
        return Promise.resolve({ status: 401, statusText: '', headers: [], body: '{"m":1}' });
      },
    });
    const request = {
      method: 'POST',
      url: 'http://127.0.0.1:8787/api/v1/x',
      headers: { A: 'b' },
      body: '{}',
      timeoutMs: 10_000,
    };
    expect(await transport(request)).toEqual({ status: 401, text: '{"m":1}' });
    expect(calls).toEqual([['http_fetch', request]]);
  });
  it('turns a refusal into a network failure naming the address', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    try {
      const transport = hostTransport({
        invoke: () => Promise.reject(new Error('the native HTTP route refuses x')),
      });
      const failure = await transport({
        method: 'GET',
        url: 'http://x/api',
        headers: {},
        timeoutMs: 5,
      }).catch((e: unknown) => e);
      expect(failure).toBeInstanceOf(TransportFailure);
      expect((failure as TransportFailure).code).toBe('ERR_NETWORK');
      expect((failure as TransportFailure).message).toMatch(
        /^桌面端网络请求失败 \(http:\/\/x\/api\): the native HTTP route refuses x \| /,
      );
      expect(errors).toHaveBeenCalledOnce();
    } finally {
      errors.mockRestore();
    }
  });

  it.each([
    [null, 'Network Error (null)'],
    [undefined, 'Network Error (null)'],
    [{ code: 7 }, '{"code":7}'],
    ['timed out', '"timed out"'],
    [10n, '10'],
  ])('describes a route failure of %o as %j', (failure, detail) => {
    expect(routeFailureDetail(failure)).toBe(detail);
  });

  it('describes an error with its cause and stack', () => {
    const error = new Error('refused', { cause: new Error('no route') });
    error.stack = 'at here';
    expect(routeFailureDetail(error)).toBe('refused | cause: no route | at here');
    const plain = new Error('refused', { cause: 'offline' });
    plain.stack = '';
    expect(routeFailureDetail(plain)).toBe('refused | cause: offline');
  });
});
