import { describe, expect, it } from 'vitest';
import { fetchPublicSettings } from './publicSettings';
import { DEFAULT_SERVICE_URL, serviceBaseUrl } from './serviceBase';

function answer(status: number, body: unknown): typeof fetch {
  return () => Promise.resolve(new Response(JSON.stringify(body), { status }));
}

describe('fetchPublicSettings', () => {
  it.each([
    ['the service value', answer(200, { data: { sync_interval_seconds: 4 } }), 4, true],
    ['missing value', answer(200, { data: {} }), 10, false],
    ['zero', answer(200, { data: { sync_interval_seconds: 0 } }), 10, false],
    ['a text', answer(200, { data: { sync_interval_seconds: '5' } }), 10, false],
    ['no data', answer(200, 'hello'), 10, false],
    ['an error answer', answer(500, { message: '服务器内部错误' }), 10, false],
    ['a network failure', () => Promise.reject(new TypeError('Failed to fetch')), 10, false],
  ])('%s gives %i seconds', async (_name, fetchImpl, seconds, fromService) => {
    expect(await fetchPublicSettings('http://x/api/v1', fetchImpl as typeof fetch)).toEqual({
      pollIntervalSeconds: seconds,
      fromService,
      holidayTableVersion: null,
    });
  });

  it.each([
    [20270101, 20270101],
    [0, null],
    [1.5, null],
    ['20270101', null],
  ])('reads the offered holiday table version %j as %j', async (version, want) => {
    const settings = await fetchPublicSettings(
      'http://x/api/v1',
      answer(200, { data: { sync_interval_seconds: 10, holiday_table_version: version } }),
    );
    expect(settings.holidayTableVersion).toBe(want);
  });

  it('asks the public settings address under the base', async () => {
    let asked = '';
    const spy: typeof fetch = (input) => {
      asked = String(input);
      return Promise.resolve(new Response('{"data":{}}'));
    };
    await fetchPublicSettings('http://127.0.0.1:8787/api/v1', spy);
    expect(asked).toBe('http://127.0.0.1:8787/api/v1/settings/public');
  });
});

describe('serviceBaseUrl', () => {
  const served = { protocol: 'http:', origin: 'http://127.0.0.1:9000' };
  const host = { protocol: 'tessaly:', origin: 'tessaly://app' };
  it.each([
    [
      'the build setting wins',
      'https://api.example.cn/api/v1/',
      served,
      'https://api.example.cn/api/v1',
    ],
    ['a served page uses its origin', undefined, served, 'http://127.0.0.1:9000/api/v1'],
    ['an empty setting counts as none', '  ', served, 'http://127.0.0.1:9000/api/v1'],
    ['the host page uses the default', undefined, host, DEFAULT_SERVICE_URL],
    ['no location at all', undefined, undefined, DEFAULT_SERVICE_URL],
  ])('%s', (_name, setting, location, want) => {
    expect(serviceBaseUrl(setting, location)).toBe(want);
  });
});
