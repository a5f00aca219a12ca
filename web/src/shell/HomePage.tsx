import { useEffect, useState } from 'react';
import { coreVersion, dayOfWeek, toDateKey } from '../core';
import { fetchPublicSettings, type PublicSettings } from '../sync/publicSettings';
import { serviceBaseUrl } from '../sync/serviceBase';
import './home.css';

const WEEKDAY_LONG = ['周日', '周一', '周二', '周三', '周四', '周五', '周六'];

// What "/" shows until the calendar page takes its place: today from the core and the service's
// poll interval, so the whole chain (wasm core, service, sign-in) is visible.
export function HomePage() {
  const [settings, setSettings] = useState<PublicSettings | null>(null);
  const today = toDateKey(new Date());
  const weekday = dayOfWeek(today);

  useEffect(() => {
    let live = true;
    void fetchPublicSettings(serviceBaseUrl()).then((s) => {
      if (live) setSettings(s);
    });
    return () => {
      live = false;
    };
  }, []);

  return (
    <main className="app-status" data-route="calendar">
      <h1>Tessaly</h1>
      <p>
        今天 <span data-testid="today">{today}</span>{' '}
        {weekday === null ? '' : WEEKDAY_LONG[weekday]}
      </p>
      <p>
        核心版本 <span data-testid="core-version">{coreVersion()}</span>
      </p>
      <p>
        同步间隔{' '}
        <span data-testid="sync-interval">
          {settings === null ? '…' : `${settings.pollIntervalSeconds} 秒`}
        </span>
        {settings && !settings.fromService && (
          <span className="app-status__offline" data-testid="service-offline">
            （无法连接服务器）
          </span>
        )}
      </p>
    </main>
  );
}
