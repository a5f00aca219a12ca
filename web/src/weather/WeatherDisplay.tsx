// The two weather displays, both opening the dialog "天气" when clicked: the pill of the wide
// calendar header and the card in the narrow day panel's heading.
import { useState, type ReactNode } from 'react';
import type { WeatherCity } from '../core/weather';
import { useDisplaySettings } from '../shell/settings/useDisplaySettings';
import { SunIcon, WeatherIcon } from './icons';
import { useLiveWeather } from './useLiveWeather';
import { WeatherDialog } from './WeatherDialog';
import { isStale, weatherCodeInfo, type DisplayedWeather, type WeatherDeps } from './weatherData';
import './weather.css';

export interface WeatherDisplayProps {
  variant: 'pill' | 'badge';
  /** Epoch milliseconds, for the age of a cached value. */
  now?: () => number;
  deps?: () => WeatherDeps;
}

export function weatherTooltip(w: DisplayedWeather): string {
  return `现在 ${weatherCodeInfo(w.code).label} ${w.temp}°C · 明天 ${weatherCodeInfo(w.tomorrowCode).label}`;
}

const tomorrowText = (w: DisplayedWeather) => `明 ${w.tomorrowMax}°↙${w.tomorrowMin}°`;

function Value({
  variant,
  weather,
  city,
  stale,
}: {
  variant: WeatherDisplayProps['variant'];
  weather: DisplayedWeather;
  city: WeatherCity;
  stale: boolean;
}) {
  const icon = (
    <WeatherIcon kind={weatherCodeInfo(weather.code).icon} size={variant === 'badge' ? 22 : 16} />
  );
  const marker = stale ? <small className="weather-display__stale">·缓存</small> : null;
  if (variant === 'pill') {
    return (
      <>
        {icon}
        <span className="weather-display__temp">{weather.temp}°</span>
        <span className="weather-display__tomorrow">{tomorrowText(weather)}</span>
        {marker}
      </>
    );
  }
  return (
    <>
      <span className="weather-display__line">
        {icon}
        <span className="weather-display__temp weather-display__temp--large">{weather.temp}°</span>
      </span>
      <span className="weather-display__line weather-display__sub">
        {city.name} · {tomorrowText(weather)}
        {marker}
      </span>
    </>
  );
}

export function WeatherDisplay({ variant, now = Date.now, deps }: WeatherDisplayProps) {
  const settings = useDisplaySettings((s) => s.settings);
  const [dialog, setDialog] = useState(false);
  const city = settings.weatherCity;
  const weather = useLiveWeather(settings.showWeather, city, deps);

  let body: ReactNode = null;
  let title = '';
  if (settings.showWeather && !city) {
    body = (
      <>
        <SunIcon size={16} />
        <span>设置天气</span>
      </>
    );
    title = '设置天气城市';
  } else if (settings.showWeather && city && weather) {
    body = (
      <Value variant={variant} weather={weather} city={city} stale={isStale(weather, now())} />
    );
    title = weatherTooltip(weather);
  }
  // The dialog stays open while its changes hide the display (weather off, a new city loading).
  return (
    <>
      {body && (
        <button
          type="button"
          className={`weather-display weather-display--${variant}`}
          title={title}
          onClick={() => setDialog(true)}
        >
          {body}
        </button>
      )}
      {dialog && <WeatherDialog onClose={() => setDialog(false)} />}
    </>
  );
}
