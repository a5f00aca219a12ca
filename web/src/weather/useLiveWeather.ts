// The live weather value of one display: refreshed at once when the display starts showing a
// city, every 30 minutes and whenever the page becomes visible again. A failed refresh shows the
// cached value of any age, or keeps what is shown.
import { useEffect, useMemo, useState } from 'react';
import type { WeatherCity } from '../core/weather';
import {
  cachedWeather,
  defaultWeatherDeps,
  fetchWeather,
  type DisplayedWeather,
  type WeatherDeps,
} from './weatherData';

export const REFRESH_MS = 1_800_000;

export function useLiveWeather(
  shown: boolean,
  city: WeatherCity | null,
  deps?: () => WeatherDeps,
): DisplayedWeather | null {
  // A value counts only for the run that produced it: a new run (another city, the weather
  // switched off and on) starts from nothing.
  const [value, setValue] = useState<{ run: object; weather: DisplayedWeather } | null>(null);
  // The effect starts again only when the city's values change, not its object.
  const name = city?.name;
  const lat = city?.lat;
  const lon = city?.lon;
  const makeDeps = deps ?? defaultWeatherDeps;
  const run = useMemo(() => ({ shown, name, lat, lon }), [shown, name, lat, lon]);

  useEffect(() => {
    if (!shown || name === undefined || lat === undefined || lon === undefined) return;
    const place: WeatherCity = { name, lat, lon };
    let live = true;
    const refresh = () => {
      const d = makeDeps();
      fetchWeather(place, d).then(
        (w) => {
          if (live) setValue({ run, weather: w });
        },
        () => {
          const cached = cachedWeather(place, d.storage);
          if (live && cached) setValue({ run, weather: cached });
        },
      );
    };
    refresh();
    const timer = setInterval(refresh, REFRESH_MS);
    const onVisibility = () => {
      if (document.visibilityState === 'visible') refresh();
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      live = false;
      clearInterval(timer);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [run, shown, name, lat, lon, makeDeps]);

  return shown && city && value?.run === run ? value.weather : null;
}
