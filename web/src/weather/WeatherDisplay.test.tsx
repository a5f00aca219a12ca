// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { memorySettingsStorage } from '../shell/settings/storage';
import {
  resetDisplaySettingsForTests,
  useDisplaySettings,
} from '../shell/settings/useDisplaySettings';
import { weatherCacheKey, type WeatherDeps } from './weatherData';
import { WeatherDisplay } from './WeatherDisplay';

const NOW = Date.UTC(2025, 2, 14, 4, 0, 0);
const HOUR = 3_600_000;
const CITY = { name: '天河区', lat: 23.12, lon: 113.36 };

const ANSWER = {
  current: { temperature_2m: 2.5, weather_code: 61 },
  daily: {
    temperature_2m_max: [0, 12.4, 0],
    temperature_2m_min: [0, 3.6, 0],
    weather_code: [0, 0, 0],
  },
};

let storage: ReturnType<typeof memorySettingsStorage>;
let requests: number;
let status: number;

const deps = (): WeatherDeps => ({
  fetch: async () => {
    requests += 1;
    return new Response(JSON.stringify(ANSWER), { status });
  },
  storage,
  now: () => NOW,
  serviceUrl: 'http://wx.test',
  limitMs: 8_000,
});

beforeEach(() => {
  storage = memorySettingsStorage();
  resetDisplaySettingsForTests(memorySettingsStorage());
  requests = 0;
  status = 200;
});
afterEach(cleanup);

const set = (
  changes: Parameters<ReturnType<typeof useDisplaySettings.getState>['updateDisplaySettings']>[0],
) =>
  act(() => {
    useDisplaySettings.getState().updateDisplaySettings(changes);
  });

async function show(variant: 'pill' | 'badge') {
  await act(async () => {
    render(<WeatherDisplay variant={variant} now={() => NOW} deps={deps} />);
  });
}

describe('the weather displays', () => {
  it('show nothing while the weather is off, and "设置天气" without a city', async () => {
    await show('pill');
    expect(screen.queryByRole('button')).toBeNull();
    await set({ showWeather: true });
    expect(screen.getByRole('button').textContent).toBe('设置天气');
    expect(screen.getByRole('button').title).toBe('设置天气城市');
    expect(requests).toBe(0);
  });

  it('show the answer in the pill with its tooltip', async () => {
    await set({ showWeather: true, weatherCity: CITY });
    await show('pill');
    const pill = await screen.findByRole('button');
    expect(pill.textContent).toBe('3°明 12°↙4°');
    expect(pill.title).toBe('现在 雨 3°C · 明天 晴');
    expect(requests).toBe(1);
  });

  it('show the city name on the badge and share the fresh cache with the pill', async () => {
    await set({ showWeather: true, weatherCity: CITY });
    await show('pill');
    await screen.findByRole('button');
    await show('badge');
    const badge = screen.getAllByRole('button')[1]!;
    expect(badge.textContent).toBe('3°天河区 · 明 12°↙4°');
    expect(requests).toBe(1);
  });

  it('fall back to a two-hour-old cache entry marked "·缓存" when the service fails', async () => {
    status = 500;
    storage.setItem(
      weatherCacheKey(CITY),
      JSON.stringify({
        data: { temp: -1, code: 0, tomorrowMax: 5, tomorrowMin: -3, tomorrowCode: 3 },
        fetchedAt: NOW - 2 * HOUR,
      }),
    );
    await set({ showWeather: true, weatherCity: CITY });
    await show('pill');
    expect((await screen.findByRole('button')).textContent).toBe('-1°明 5°↙-3°·缓存');
    expect(requests).toBe(1);
  });

  it('show nothing for a city without an answer or a cache entry', async () => {
    status = 503;
    await set({ showWeather: true, weatherCity: CITY });
    await show('pill');
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('clear and refresh at once when switched off and on again', async () => {
    await set({ showWeather: true, weatherCity: CITY });
    await show('pill');
    await screen.findByRole('button');
    await set({ showWeather: false });
    expect(screen.queryByRole('button')).toBeNull();
    await set({ showWeather: true });
    // Fresh in the cache: shown again without a second request.
    expect((await screen.findByRole('button')).textContent).toBe('3°明 12°↙4°');
    expect(requests).toBe(1);
  });
});
