// The bar above the calendar while the service refuses synchronisation: the reason, and a way to
// the account dialog where the user can act on it. It stays until the session is reset.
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
