// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import { memorySettingsStorage } from '../shell/settings/storage';
import {
  resetDisplaySettingsForTests,
  useDisplaySettings,
} from '../shell/settings/useDisplaySettings';
import { GPS_OUT_OF_RANGE, IP_OUT_OF_RANGE, type LocateOutcome } from './locate';
import { LOCATE_MESSAGES, WeatherDialog } from './WeatherDialog';

beforeAll(initCoreForTests);
beforeEach(() => resetDisplaySettingsForTests(memorySettingsStorage()));
afterEach(cleanup);

const settings = () => useDisplaySettings.getState().settings;
const XIAN = { name: '西安', lat: 34.34, lon: 108.94 };

/** A locate that waits until the test settles it. */
function pendingLocate() {
  let settle!: { ok: (o: LocateOutcome) => void; fail: (e: Error) => void };
  const locate = () =>
    new Promise<LocateOutcome>((ok, fail) => {
      settle = { ok, fail };
    });
  return { locate, settle: () => settle };
}

async function runLocate(outcome: LocateOutcome | Error) {
  const { locate, settle } = pendingLocate();
  render(<WeatherDialog onClose={() => {}} locate={locate} />);
  fireEvent.click(screen.getByRole('button', { name: '自动定位城市' }));
  const running = screen.getByRole('button', { name: '定位中…' });
  expect(running).toHaveProperty('disabled', true);
  await act(async () => {
    if (outcome instanceof Error) settle().fail(outcome);
    else settle().ok(outcome);
  });
}

// The first render loads the whole region table; on a busy machine that alone can take seconds.
describe('the weather dialog', { timeout: 30_000 }, () => {
  it.each([
    ['gps', '已定位：北京市·东城区'],
    ['ip', '已定位（网络，市级）：北京市·东城区'],
  ] as const)('after a %s fix stores the located city and says so', async (source, text) => {
    const city = { name: '北京市·东城区', lat: 39.928353, lon: 116.416357 };
    await runLocate({ city, source });
    expect(screen.getByRole('status').textContent).toBe(text);
    expect(settings().weatherCity).toEqual(city);
    expect(
      screen.getByText('北京市·东城区', { selector: '.weather-dialog__city-name' }),
    ).toBeTruthy();
    expect(screen.getByRole('button', { name: '自动定位城市' })).toHaveProperty('disabled', false);
  });

  it.each([
    [GPS_OUT_OF_RANGE, LOCATE_MESSAGES.gpsOutOfRange],
    [IP_OUT_OF_RANGE, LOCATE_MESSAGES.ipOutOfRange],
    ['ip-locate http 502', LOCATE_MESSAGES.failed],
    ['Failed to fetch', LOCATE_MESSAGES.failed],
  ])('on %s says %s and keeps the city', async (why, text) => {
    useDisplaySettings.getState().updateDisplaySettings({ weatherCity: XIAN });
    await runLocate(new Error(why));
    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(settings().weatherCity).toEqual(XIAN);
  });

  it('removes the city, and offers to switch the weather on once a city is chosen', () => {
    render(<WeatherDialog onClose={() => {}} locate={() => new Promise(() => {})} />);
    expect(screen.queryByRole('button', { name: '开启天气显示' })).toBeNull();

    fireEvent.click(screen.getByRole('button', { expanded: false }));
    fireEvent.click(screen.getByTitle('陕西省'));
    fireEvent.click(screen.getByTitle('西安市'));
    fireEvent.click(screen.getByTitle('雁塔区'));
    expect(settings().weatherCity).toMatchObject({ name: '雁塔区' });
    expect(settings().weatherCity!.lat).toBeCloseTo(34.2, 0);

    fireEvent.click(screen.getByRole('button', { name: '开启天气显示' }));
    expect(settings().showWeather).toBe(true);
    expect(screen.queryByRole('button', { name: '开启天气显示' })).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: '移除城市' }));
    expect(settings().weatherCity).toBeNull();
    expect(screen.queryByRole('button', { name: '移除城市' })).toBeNull();
  });

  it('switches the weather with "显示天气"', () => {
    render(<WeatherDialog onClose={() => {}} />);
    fireEvent.click(screen.getByRole('switch', { name: '显示天气' }));
    expect(settings().showWeather).toBe(true);
    fireEvent.click(screen.getByRole('switch', { name: '显示天气' }));
    expect(settings().showWeather).toBe(false);
  });
});
