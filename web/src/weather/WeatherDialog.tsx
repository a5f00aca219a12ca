// The weather dialog "天气": the weather switch, locating the device, the chosen city and the
// picker. Every change applies at once through the display settings.
import { useState } from 'react';
import { useDisplaySettings } from '../shell/settings/useDisplaySettings';
import { Panel, Switch, useLayout } from '../shell/ui';
import { CityPicker } from './CityPicker';
import { PlaceIcon, SunIcon } from './icons';
import './weather.css';
import { GPS_OUT_OF_RANGE, IP_OUT_OF_RANGE, locateCity, type LocateOutcome } from './locate';

export const LOCATE_MESSAGES = {
  gpsOutOfRange: '定位成功但不在内置城市覆盖范围内（境外？），请手动选择',
  ipOutOfRange: '网络定位的 IP 不在国内，请手动选择城市',
  failed: '定位失败（GPS 与网络定位均不可用），请手动选择城市',
};

export interface WeatherDialogProps {
  onClose: () => void;
  /** Locates the device; the real sequence unless given. */
  locate?: () => Promise<LocateOutcome>;
}

type Message = { ok: boolean; text: string } | null;

function failureText(error: unknown): string {
  const why = error instanceof Error ? error.message : '';
  if (why === GPS_OUT_OF_RANGE) return LOCATE_MESSAGES.gpsOutOfRange;
  if (why === IP_OUT_OF_RANGE) return LOCATE_MESSAGES.ipOutOfRange;
  return LOCATE_MESSAGES.failed;
}

export function WeatherDialog({ onClose, locate = () => locateCity() }: WeatherDialogProps) {
  const settings = useDisplaySettings((s) => s.settings);
  const update = useDisplaySettings((s) => s.updateDisplaySettings);
  const wide = useLayout() === 'wide';
  const [running, setRunning] = useState(false);
  const [message, setMessage] = useState<Message>(null);
  const [chosenHere, setChosenHere] = useState<string | null>(null);
  const city = settings.weatherCity;

  const runLocate = async () => {
    setRunning(true);
    setMessage(null);
    try {
      const { city: found, source } = await locate();
      update({ weatherCity: { name: found.name, lat: found.lat, lon: found.lon } });
      setChosenHere(found.name);
      setMessage({
        ok: true,
        text: `已定位${source === 'ip' ? '（网络，市级）' : ''}：${found.name}`,
      });
    } catch (error) {
      setMessage({ ok: false, text: failureText(error) });
    } finally {
      setRunning(false);
    }
  };

  const offerSwitch = !settings.showWeather && Boolean(city?.name || chosenHere);

  return (
    <Panel
      title={
        wide ? (
          <span className="weather-dialog__title">
            <SunIcon /> 天气
          </span>
        ) : (
          '天气'
        )
      }
      onClose={onClose}
      size="sm"
      className="weather-dialog"
    >
      <Switch
        label="显示天气"
        note="日历顶栏显示当前温度与明日高低温"
        checked={settings.showWeather}
        onChange={(on) => update({ showWeather: on })}
      />
      <div className="weather-dialog__locate">
        <button type="button" className="ui-button" disabled={running} onClick={runLocate}>
          {running ? '定位中…' : '自动定位城市'}
        </button>
        {message && (
          <p
            className={`weather-dialog__message weather-dialog__message--${message.ok ? 'ok' : 'fail'}`}
            role={message.ok ? 'status' : 'alert'}
          >
            {message.text}
          </p>
        )}
      </div>
      {city && (
        <div className="weather-dialog__city">
          <PlaceIcon />
          <span className="weather-dialog__city-name">{city.name}</span>
          <button type="button" className="ui-button" onClick={() => update({ weatherCity: null })}>
            移除城市
          </button>
        </div>
      )}
      <div className="weather-dialog__pick">
        <span className="weather-dialog__label">选择城市</span>
        <CityPicker
          current={city?.name ?? null}
          onPick={(pick) => {
            update({ weatherCity: { name: pick.name, lat: pick.lat, lon: pick.lng } });
            setChosenHere(pick.name);
          }}
        />
      </div>
      {offerSwitch && (
        <button
          type="button"
          className="ui-button ui-button--primary weather-dialog__enable"
          onClick={() => update({ showWeather: true })}
        >
          开启天气显示
        </button>
      )}
    </Panel>
  );
}
