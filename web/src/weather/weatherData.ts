// The weather of the chosen city: one request per place and hour to the forecast service, the
// answer kept in the settings storage under "calendar.weather.cache.<lat>,<lon>" (two decimals
// each, so two cities that agree to two decimals share an entry), and an older entry shown in
// place of an answer the service could not give.
import type { WeatherCity } from '../core/weather';
import { browserSettingsStorage, type SettingsStorage } from '../shell/settings/storage';
import { weatherServiceUrl } from './config';
import { getWithLimit, jsonOf, REQUEST_LIMIT_MS, type FetchLike } from './fetchWithLimit';

export const WEATHER_CACHE_PREFIX = 'calendar.weather.cache.';
export const FRESH_MS = 3_600_000;

export interface WeatherData {
  temp: number;
  code: number;
  tomorrowMax: number;
  tomorrowMin: number;
  tomorrowCode: number;
}

export interface DisplayedWeather extends WeatherData {
  /** Epoch milliseconds of the answer. */
  fetchedAt: number;
  fromCache: boolean;
}

export interface WeatherDeps {
  fetch: FetchLike;
  storage: SettingsStorage;
  now: () => number;
  /** The forecast service's address without a trailing "/". */
  serviceUrl: string;
  limitMs: number;
}

export function defaultWeatherDeps(): WeatherDeps {
  return {
    fetch: (url, init) => globalThis.fetch(url, init),
    storage: browserSettingsStorage,
    now: Date.now,
    serviceUrl: weatherServiceUrl(),
    limitMs: REQUEST_LIMIT_MS,
  };
}

export function weatherCacheKey(city: Pick<WeatherCity, 'lat' | 'lon'>): string {
  return `${WEATHER_CACHE_PREFIX}${city.lat.toFixed(2)},${city.lon.toFixed(2)}`;
}

/** The request's address: the query keys in the service's documented order. */
export function forecastUrl(serviceUrl: string, city: Pick<WeatherCity, 'lat' | 'lon'>): string {
  const query = [
    ['latitude', String(city.lat)],
    ['longitude', String(city.lon)],
    ['current', 'temperature_2m,weather_code'],
    ['daily', 'temperature_2m_max,temperature_2m_min,weather_code'],
    ['timezone', 'auto'],
    ['forecast_days', '4'],
  ]
    // Numbers and fixed texts: nothing needs escaping, and the lists keep their plain commas.
    .map(([k, v]) => `${k}=${v}`)
    .join('&');
  return `${serviceUrl}/v1/forecast?${query}`;
}

/** Rounded to the nearest whole degree, halves upward: -2.5 → -2, 2.5 → 3. */
const degrees = (value: number) => Math.floor(value + 0.5);

const isNumber = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value);

function second(list: unknown): unknown {
  return Array.isArray(list) ? list[1] : undefined;
}

/** The data of a service answer; null when the current temperature or code is missing. */
export function readForecast(body: unknown): WeatherData | null {
  if (!body || typeof body !== 'object') return null;
  const { current, daily } = body as { current?: Record<string, unknown>; daily?: unknown };
  const temp = current?.temperature_2m;
  const code = current?.weather_code;
  if (!isNumber(temp) || !isNumber(code)) return null;
  const days = (daily && typeof daily === 'object' ? daily : {}) as Record<string, unknown>;
  const max = second(days.temperature_2m_max);
  const min = second(days.temperature_2m_min);
  const tomorrowCode = second(days.weather_code);
  return {
    temp: degrees(temp),
    code: Math.round(code),
    tomorrowMax: isNumber(max) ? degrees(max) : 0,
    tomorrowMin: isNumber(min) ? degrees(min) : 0,
    tomorrowCode: isNumber(tomorrowCode) ? Math.round(tomorrowCode) : Math.round(code),
  };
}

function readEntry(
  storage: SettingsStorage,
  city: WeatherCity,
): { data: WeatherData; fetchedAt: number } | null {
  let text: string | null;
  try {
    text = storage.getItem(weatherCacheKey(city));
  } catch {
    return null;
  }
  if (text === null) return null;
  const entry = jsonOf(text) as { data?: unknown; fetchedAt?: unknown } | null | undefined;
  if (!entry || typeof entry !== 'object' || typeof entry.fetchedAt !== 'number') return null;
  if (!entry.data || typeof entry.data !== 'object') return null;
  return { data: entry.data as WeatherData, fetchedAt: entry.fetchedAt };
}

/** The city's cached weather whatever its age; null without a usable entry. */
export function cachedWeather(
  city: WeatherCity,
  storage: SettingsStorage = browserSettingsStorage,
): DisplayedWeather | null {
  const entry = readEntry(storage, city);
  return entry ? { ...entry.data, fetchedAt: entry.fetchedAt, fromCache: true } : null;
}

/**
 * The city's weather: a cache entry younger than an hour as it is, otherwise the service's answer,
 * which is stored. Fails with "weather http <status>" or "weather payload malformed", or with
 * the transport's error.
 */
export async function fetchWeather(
  city: WeatherCity,
  deps: WeatherDeps = defaultWeatherDeps(),
): Promise<DisplayedWeather> {
  const entry = readEntry(deps.storage, city);
  if (entry && deps.now() - entry.fetchedAt < FRESH_MS) {
    return { ...entry.data, fetchedAt: entry.fetchedAt, fromCache: true };
  }
  const answer = await getWithLimit(deps.fetch, forecastUrl(deps.serviceUrl, city), deps.limitMs);
  if (answer.status < 200 || answer.status > 299) throw new Error(`weather http ${answer.status}`);
  const data = readForecast(jsonOf(answer.text));
  if (!data) throw new Error('weather payload malformed');
  const fetchedAt = deps.now();
  try {
    deps.storage.setItem(weatherCacheKey(city), JSON.stringify({ data, fetchedAt }));
  } catch {
    // A storage that refuses the entry only means the next display asks the service again.
  }
  return { ...data, fetchedAt, fromCache: false };
}

/** A cached value older than an hour shows the marker "·缓存". */
export function isStale(weather: DisplayedWeather, now: number): boolean {
  return weather.fromCache && now - weather.fetchedAt > FRESH_MS;
}

export type WeatherIconKind = 'sun' | 'partly' | 'cloud' | 'fog' | 'rain' | 'snow' | 'storm';

/** The label and icon kind of a WMO weather code. */
export function weatherCodeInfo(code: number): { label: string; icon: WeatherIconKind } {
  if (code === 0) return { label: '晴', icon: 'sun' };
  if (code === 1) return { label: '晴间多云', icon: 'partly' };
  if (code === 2) return { label: '多云', icon: 'cloud' };
  if (code === 3) return { label: '阴', icon: 'cloud' };
  if (code === 45 || code === 48) return { label: '雾', icon: 'fog' };
  if (code >= 51 && code <= 57) return { label: '毛毛雨', icon: 'rain' };
  if (code >= 61 && code <= 67) return { label: '雨', icon: 'rain' };
  if (code >= 71 && code <= 77) return { label: '雪', icon: 'snow' };
  if (code >= 80 && code <= 82) return { label: '阵雨', icon: 'rain' };
  if (code === 85 || code === 86) return { label: '阵雪', icon: 'snow' };
  if (code >= 95) return { label: '雷暴', icon: 'storm' };
  return { label: '多云', icon: 'cloud' };
}
