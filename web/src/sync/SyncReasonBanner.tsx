// The bar above the calendar while the service refuses synchronisation: the reason, and a way to
// the account dialog where the user can act on it. It stays until the session is reset. Below it,
// the records the service refused one by one: they stay on this device and are offered again at
// every upload, so the user should know they are not reaching other devices.
import { KIND_LOOKS } from '../history/historyRows';
import { useUiPanels } from '../shell/uiPanels';
import { useSyncStore } from './syncEngine';
import './syncBanner.css';

export function SyncReasonBanner() {
  const reason = useSyncStore((s) => s.syncReason);
  const openAccount = useUiPanels((s) => s.openAccount);
  if (!reason) return null;
  return (
    <button type="button" className="sync-reason" role="alert" onClick={openAccount}>
      <svg className="sync-reason__icon" viewBox="0 0 24 24" aria-hidden="true">
        <path d="M12 2 1 21h22L12 2Zm0 6 .01 7M12 18v.01" />
      </svg>
      <span>
        {reason}
        （点击查看账户）
      </span>
    </button>
  );
}

export function RefusedRecordsNotice() {
  const rejected = useSyncStore((s) => s.rejected);
  if (rejected.length === 0) return null;
  return (
    <details className="sync-refused" role="status">
      <summary>有 {rejected.length} 条记录未能同步到服务器，已保留在本机</summary>
      <ul>
        {rejected.map((r) => (
          <li key={`${r.entity}:${r.id}`}>
            {KIND_LOOKS[r.entity].label} {r.id}：{r.message || r.error_code || '服务器拒绝'}
          </li>
        ))}
      </ul>
    </details>
  );
}
