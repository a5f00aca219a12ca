// Where the weather forecast service and the IP location service are. Each address is a build
// setting (VITE_TESSALY_WEATHER_URL, VITE_TESSALY_IP_LOCATION_URL) with the public service as the
// default, the same origins the desktop host's content policy lets the page reach; a value under
// the device's settings key replaces it (a test points the page at a local stand-in that way).
import { browserSettingsStorage, type SettingsStorage } from '../shell/settings/storage';

export const DEFAULT_WEATHER_URL = 'https://api.open-meteo.com';
export const DEFAULT_IP_LOCATION_URL = 'https://ipwho.is';

export const WEATHER_URL_KEY = 'calendar.weather.forecastUrl';
export const IP_LOCATION_URL_KEY = 'calendar.weather.ipLocationUrl';

function stored(storage: SettingsStorage, key: string): string | null {
  try {
    const value = storage.getItem(key)?.trim();
    return value && /^https?:\/\/[^/?#]+/i.test(value) ? value : null;
  } catch {
    return null;
  }
}

function address(
  storage: SettingsStorage,
  key: string,
  build: string | undefined,
  fallback: string,
): string {
  const chosen = stored(storage, key) ?? (build?.trim() || fallback);
  return chosen.replace(/\/+$/, '');
}

/** The forecast service's address, without a trailing "/". */
export function weatherServiceUrl(storage: SettingsStorage = browserSettingsStorage): string {
  return address(
    storage,
    WEATHER_URL_KEY,
    import.meta.env.VITE_TESSALY_WEATHER_URL as string | undefined,
    DEFAULT_WEATHER_URL,
  );
}

/** The IP location service's address, without a trailing "/". */
export function ipLocationServiceUrl(storage: SettingsStorage = browserSettingsStorage): string {
  return address(
    storage,
    IP_LOCATION_URL_KEY,
    import.meta.env.VITE_TESSALY_IP_LOCATION_URL as string | undefined,
    DEFAULT_IP_LOCATION_URL,
  );
}
