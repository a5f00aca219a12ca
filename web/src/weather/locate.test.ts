import { describe, expect, it, vi } from 'vitest';
import type { WeatherCity } from '../core/weather';
import type { HostChannel } from '../platform/host';
import {
  GPS_OUT_OF_RANGE,
  IP_OUT_OF_RANGE,
  ipLocateWeb,
  locateCity,
  type LocateDeps,
} from './locate';

const SHANGHAI: WeatherCity = { name: '上海市·黄浦区', lat: 31.23, lon: 121.48 };
const BEIJING: WeatherCity = { name: '北京市·东城区', lat: 39.93, lon: 116.42 };

/** Only positions near the two seats above have a city; everything else is abroad. */
function nearest(lat: number, lon: number): WeatherCity | null {
  for (const c of [SHANGHAI, BEIJING]) {
    if (Math.abs(c.lat - lat) < 1 && Math.abs(c.lon - lon) < 1) return c;
  }
  return null;
}

const TOKYO = { latitude: 35.68, longitude: 139.65 };

function answer(status: number, body: unknown): Response {
  return new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });
}

interface Setup {
  gps?: { latitude: number; longitude: number } | 'error' | 'none';
  web?: Response | Error;
  direct?: unknown;
}

/** Every dependency recorded in `calls`, in the order the steps asked them. */
function deps({ gps = 'none', web, direct }: Setup) {
  const calls: string[] = [];
  const d: LocateDeps = {
    geolocation:
      gps === 'none'
        ? undefined
        : {
            getCurrentPosition: (ok, fail, options) => {
              calls.push(`gps ${JSON.stringify(options)}`);
              if (gps === 'error') fail?.({ code: 1 } as GeolocationPositionError);
              else ok({ coords: gps } as GeolocationPosition);
            },
          },
    fetch: async (url) => {
      calls.push(`web ${url}`);
      if (web instanceof Error) throw web;
      return web ?? answer(500, '');
    },
    ipServiceUrl: 'http://ip.test',
    host:
      direct === undefined
        ? null
        : ({
            invoke: async (method: string) => {
              calls.push(`host ${method}`);
              if (direct instanceof Error) throw direct;
              return direct;
            },
            listen: () => () => {},
          } as unknown as HostChannel),
    nearestCity: nearest,
    limitMs: 8_000,
  };
  return { d, calls };
}

describe('locateCity', () => {
  it('takes a satellite fix first and never asks the network', async () => {
    const { d, calls } = deps({
      gps: { latitude: 31.2, longitude: 121.5 },
      web: answer(200, { success: true, ...TOKYO }),
    });
    await expect(locateCity(d)).resolves.toEqual({ city: SHANGHAI, source: 'gps' });
    expect(calls).toEqual(['gps {"enableHighAccuracy":true,"timeout":8000,"maximumAge":300000}']);
  });

  it('fails with gps-out-of-range for a fix in Tokyo, without asking the network', async () => {
    const { d, calls } = deps({
      gps: TOKYO,
      web: answer(200, { success: true, latitude: 31.2, longitude: 121.5 }),
    });
    await expect(locateCity(d)).rejects.toThrow(GPS_OUT_OF_RANGE);
    expect(calls).toHaveLength(1);
  });

  it.each([
    ['a refused position', 'error' as const],
    ['no position service', 'none' as const],
  ])('after %s asks the web IP service, then stops when it places the device', async (_, gps) => {
    const { d, calls } = deps({
      gps,
      web: answer(200, { success: true, latitude: 39.9, longitude: 116.4, country_code: 'CN' }),
      direct: { latitude: 31.2, longitude: 121.5, country_code: 'CN' },
    });
    await expect(locateCity(d)).resolves.toEqual({ city: BEIJING, source: 'ip' });
    expect(calls.filter((c) => !c.startsWith('gps'))).toEqual(['web http://ip.test/']);
  });

  it('asks the host directly when the web address is abroad, and takes its position', async () => {
    const { d, calls } = deps({
      web: answer(200, { success: true, ...TOKYO, country_code: 'JP' }),
      direct: { latitude: 31.2, longitude: 121.5, country_code: 'CN' },
    });
    await expect(locateCity(d)).resolves.toEqual({ city: SHANGHAI, source: 'ip' });
    expect(calls).toEqual(['web http://ip.test/', 'host ip_locate_direct']);
  });

  it.each([
    ['outside a host', undefined],
    ['when the host fails', new Error('timeout')],
    ['when the host is abroad too', { ...TOKYO, country_code: 'JP' }],
    ['when the host answers texts', { latitude: 'x', longitude: '121', country_code: 'CN' }],
  ])('fails with ip-out-of-range %s', async (_, direct) => {
    const { d } = deps({ web: answer(200, { success: true, ...TOKYO }), direct });
    await expect(locateCity(d)).rejects.toThrow(IP_OUT_OF_RANGE);
  });

  it("fails with the web request's failure and does not ask the host", async () => {
    const { d, calls } = deps({
      web: new TypeError('Failed to fetch'),
      direct: { latitude: 31.2, longitude: 121.5, country_code: 'CN' },
    });
    await expect(locateCity(d)).rejects.toThrow('Failed to fetch');
    expect(calls).toEqual(['web http://ip.test/']);
  });
});

describe('ipLocateWeb', () => {
  it.each([
    ['a status outside 2xx', answer(503, 'busy'), 'ip-locate http 503'],
    ['success false', answer(200, { success: false, ...TOKYO }), 'ip-locate payload malformed'],
    ['a body that is not JSON', answer(200, '<html>'), 'ip-locate payload malformed'],
    ['a missing latitude', answer(200, { longitude: 1 }), 'ip-locate payload malformed'],
  ])('fails on %s', async (_, response, why) => {
    const { d } = deps({ web: response });
    await expect(ipLocateWeb(d)).rejects.toThrow(why);
  });

  it('reads numbers given as texts', async () => {
    const { d } = deps({ web: answer(200, { latitude: '31.5', longitude: '121.25' }) });
    await expect(ipLocateWeb(d)).resolves.toEqual({ lat: 31.5, lon: 121.25 });
  });

  it('gives up after the limit', async () => {
    vi.useFakeTimers();
    try {
      const { d } = deps({});
      d.fetch = (_url, init) =>
        new Promise((_, reject) =>
          init?.signal?.addEventListener('abort', () => reject(new Error('aborted'))),
        );
      const pending = expect(ipLocateWeb(d)).rejects.toThrow('aborted');
      await vi.advanceTimersByTimeAsync(8_000);
      await pending;
    } finally {
      vi.useRealTimers();
    }
  });
});
