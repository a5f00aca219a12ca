import { describe, expect, it } from 'vitest';
import { memorySettingsStorage } from '../shell/settings/storage';
import {
  cachedWeather,
  fetchWeather,
  forecastUrl,
  isStale,
  weatherCacheKey,
  weatherCodeInfo,
  type WeatherDeps,
} from './weatherData';

const BEIJING = { name: '北京市', lat: 39.90403, lon: 116.407526 };
const NOW = Date.UTC(2025, 2, 14, 4, 0, 0);
const HOUR = 3_600_000;

const forecast = (current: number, extra: Record<string, unknown> = {}) => ({
  current: { temperature_2m: current, weather_code: 3 },
  daily: {
    temperature_2m_max: [9.6, 12.5, 8],
    temperature_2m_min: [-1.4, -2.5, 0],
    weather_code: [3, 61, 0],
  },
  ...extra,
});

function setup(
  responses: (Response | Error)[],
  stored: Record<string, string> = {},
): { deps: WeatherDeps; urls: string[]; storage: ReturnType<typeof memorySettingsStorage> } {
  const urls: string[] = [];
  const storage = memorySettingsStorage(stored);
  const deps: WeatherDeps = {
    fetch: async (url) => {
      urls.push(url);
      const next = responses.shift();
      if (!next || next instanceof Error) throw next ?? new Error('no answer');
      return next;
    },
    storage,
    now: () => NOW,
    serviceUrl: 'http://wx.test',
    limitMs: 8_000,
  };
  return { deps, urls, storage };
}

const json = (body: unknown, status = 200) =>
  new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });
const entry = (temp: number, fetchedAt: number) =>
  JSON.stringify({
    data: { temp, code: 0, tomorrowMax: 5, tomorrowMin: 1, tomorrowCode: 2 },
    fetchedAt,
  });

describe('fetchWeather', () => {
  it('asks the service in the documented form and caches the answer under the city key', async () => {
    const { deps, urls, storage } = setup([json(forecast(-2.5))]);
    const weather = await fetchWeather(BEIJING, deps);
    expect(urls).toEqual([
      'http://wx.test/v1/forecast?latitude=39.90403&longitude=116.407526' +
        '&current=temperature_2m,weather_code' +
        '&daily=temperature_2m_max,temperature_2m_min,weather_code&timezone=auto&forecast_days=4',
    ]);
    // Halves round upward: -2.5 → -2, 12.5 → 13.
    expect(weather).toEqual({
      temp: -2,
      code: 3,
      tomorrowMax: 13,
      tomorrowMin: -2,
      tomorrowCode: 61,
      fetchedAt: NOW,
      fromCache: false,
    });
    expect(weatherCacheKey(BEIJING)).toBe('calendar.weather.cache.39.90,116.41');
    expect(JSON.parse(storage.items.get('calendar.weather.cache.39.90,116.41')!)).toEqual({
      data: { temp: -2, code: 3, tomorrowMax: 13, tomorrowMin: -2, tomorrowCode: 61 },
      fetchedAt: NOW,
    });
  });

  it.each([
    ['fresh (59 minutes)', NOW - 59 * 60_000, 0],
    ['an hour old', NOW - HOUR, 1],
    ['two hours old', NOW - 2 * HOUR, 1],
  ])('with a cache entry %s makes %i requests', async (_, fetchedAt, requests) => {
    const key = weatherCacheKey(BEIJING);
    const { deps, urls } = setup([json(forecast(2.5))], { [key]: entry(20, fetchedAt) });
    const weather = await fetchWeather(BEIJING, deps);
    expect(urls).toHaveLength(requests);
    expect(weather.temp).toBe(requests ? 3 : 20);
    expect(weather.fromCache).toBe(requests === 0);
  });

  it("never uses another city's entry; cities equal to two decimals share one", async () => {
    const { deps, urls } = setup([json(forecast(7))], {
      [weatherCacheKey({ lat: 31.23, lon: 121.47 })]: entry(20, NOW),
    });
    expect((await fetchWeather(BEIJING, deps)).temp).toBe(7);
    expect(urls).toHaveLength(1);
    const near = { name: '东城区', lat: 39.9012, lon: 116.4149 };
    expect(await fetchWeather(near, deps)).toMatchObject({ temp: 7, fromCache: true });
    expect(urls).toHaveLength(1);
  });

  it('without the daily lists shows tomorrow as 0°/0° with the current condition', async () => {
    const { deps } = setup([json({ current: { temperature_2m: 4.4, weather_code: 45 } })]);
    expect(await fetchWeather(BEIJING, deps)).toMatchObject({
      temp: 4,
      tomorrowMax: 0,
      tomorrowMin: 0,
      tomorrowCode: 45,
    });
  });

  it.each([
    ['a 500', json('oops', 500), 'weather http 500'],
    ['a body that is not JSON', json('<html>'), 'weather payload malformed'],
    [
      'a text temperature',
      json({ current: { temperature_2m: '3', weather_code: 0 } }),
      'weather payload malformed',
    ],
    ['no current object', json({ daily: {} }), 'weather payload malformed'],
  ])('fails on %s and stores nothing', async (_, response, why) => {
    const { deps, storage } = setup([response]);
    await expect(fetchWeather(BEIJING, deps)).rejects.toThrow(why);
    expect(storage.items.size).toBe(0);
  });

  it('answers even when the storage refuses the entry', async () => {
    const { deps } = setup([json(forecast(1))]);
    deps.storage = {
      getItem: () => null,
      setItem: () => {
        throw new Error('quota');
      },
    };
    expect((await fetchWeather(BEIJING, deps)).temp).toBe(1);
  });
});

describe('cachedWeather', () => {
  const key = weatherCacheKey(BEIJING);
  it.each([
    ['not JSON', '{', null],
    ['no fetchedAt', JSON.stringify({ data: {} }), null],
    ['a text fetchedAt', JSON.stringify({ data: { temp: 1 }, fetchedAt: '1' }), null],
    ['no data', JSON.stringify({ fetchedAt: 1 }), null],
  ])('counts an entry with %s as absent', (_, text, expected) => {
    expect(cachedWeather(BEIJING, memorySettingsStorage({ [key]: text }))).toBe(expected);
  });

  it('gives an entry of any age, marked stale after an hour', () => {
    const old = cachedWeather(BEIJING, memorySettingsStorage({ [key]: entry(9, NOW - 2 * HOUR) }))!;
    expect(old).toMatchObject({ temp: 9, fetchedAt: NOW - 2 * HOUR, fromCache: true });
    expect(isStale(old, NOW)).toBe(true);
    expect(isStale({ ...old, fetchedAt: NOW - HOUR + 1 }, NOW)).toBe(false);
    expect(isStale({ ...old, fromCache: false }, NOW)).toBe(false);
  });
});

describe('weather codes', () => {
  it.each([
    [0, '晴', 'sun'],
    [1, '晴间多云', 'partly'],
    [2, '多云', 'cloud'],
    [3, '阴', 'cloud'],
    [48, '雾', 'fog'],
    [57, '毛毛雨', 'rain'],
    [61, '雨', 'rain'],
    [77, '雪', 'snow'],
    [82, '阵雨', 'rain'],
    [86, '阵雪', 'snow'],
    [99, '雷暴', 'storm'],
    [58, '多云', 'cloud'],
    [4, '多云', 'cloud'],
  ])('%i is %s', (code, label, icon) => {
    expect(weatherCodeInfo(code)).toEqual({ label, icon });
  });
});

describe('forecastUrl', () => {
  it('writes the latitude as a plain number', () => {
    expect(forecastUrl('http://x', { lat: 22.5, lon: 114 })).toContain(
      'latitude=22.5&longitude=114&',
    );
  });
});
