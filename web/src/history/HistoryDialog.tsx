// "历史记录": earlier versions of records, kept on this device ("本机快照") or by the service
// ("云端历史"), each of which can be put back. Opened for every record from the settings menu,
// or for one record (a countdown day's editor) with a filter.
import { useEffect, useRef, useState } from 'react';
import { Panel, Tabs } from '../shell/ui';
import {
  KIND_LOOKS,
  relativeTime,
  type HistoryFilter,
  type HistoryRow,
  type HistorySource,
} from './historyRows';
import { loadRows, removeRow, restoreFailureText, restoreRow } from './historySources';
import './history.css';

export interface HistoryDialogProps {
  /** Only the versions of this record; every record's when absent. */
  filter?: HistoryFilter | null;
  onClose: () => void;
  /** The clock the relative times are measured against. */
  now?: () => number;
}

const TABS: readonly { source: HistorySource; label: string; caption: string; failed: string }[] = [
  {
    source: 'local',
    label: '本机快照',
    caption: '本机在覆盖/删除/修改前自动留存的旧值，可随时恢复。仅保存在本机，登出后会清空。',
    failed: '读取历史记录失败',
  },
  {
    source: 'cloud',
    label: '云端历史',
    caption: '服务端在每次修改/删除前留存的旧值，跨设备可见、可还原。',
    failed: '读取云端历史失败',
  },
];

const PLACEHOLDER_ROWS = 3;

type Listing =
  | { state: 'loading' }
  | { state: 'loaded'; rows: HistoryRow[] }
  | { state: 'failed'; message: string };

export function HistoryDialog({ filter, onClose, now = Date.now }: HistoryDialogProps) {
  const [source, setSource] = useState<HistorySource>('local');
  // Each load of the list has its tag; a listing of another tag is stale and shows as loading.
  const [reloads, setReloads] = useState(0);
  const [listing, setListing] = useState<{ tag: string; listing: Listing } | null>(null);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [failure, setFailure] = useState('');
  const tab = TABS.find((t) => t.source === source)!;
  const kind = filter?.kind;
  const id = filter?.id;
  const tag = `${source}|${kind ?? ''}|${id ?? ''}|${reloads}`;
  const shown: Listing = listing?.tag === tag ? listing.listing : { state: 'loading' };

  useEffect(() => {
    let live = true;
    const failed = TABS.find((t) => t.source === source)!.failed;
    loadRows(source, kind && id ? { kind, id } : undefined).then(
      (rows) => live && setListing({ tag, listing: { state: 'loaded', rows } }),
      () => live && setListing({ tag, listing: { state: 'failed', message: failed } }),
    );
    return () => {
      live = false;
    };
  }, [source, kind, id, tag]);
  const reload = () => setReloads((n) => n + 1);

  const choose = (next: HistorySource) => {
    setConfirming(null);
    setFailure('');
    setSource(next);
  };

  // One row operation at a time; `busy` is the row's key while it runs.
  const running = useRef(false);
  const operate = async (
    row: HistoryRow,
    operation: (row: HistoryRow) => Promise<void>,
    failureText: (error: unknown) => string,
  ) => {
    if (running.current) return;
    running.current = true;
    setBusy(row.key);
    setFailure('');
    try {
      await operation(row);
      setConfirming(null);
      reload();
    } catch (error) {
      setFailure(failureText(error));
    } finally {
      running.current = false;
      setBusy(null);
    }
  };

  return (
    <Panel title="历史记录" onClose={onClose} size="md" className="history-dialog">
      <Tabs
        label="历史来源"
        value={source}
        options={TABS.map((t) => ({ value: t.source, label: t.label }))}
        onChange={choose}
      />
      <p className="history__caption">{tab.caption}</p>
      {shown.state === 'loading' && (
        <ul className="history__list" aria-busy="true" aria-label={tab.label}>
          {Array.from({ length: PLACEHOLDER_ROWS }, (_, i) => (
            <li key={i} className="history-row history-row--placeholder" aria-hidden="true" />
          ))}
        </ul>
      )}
      {shown.state === 'loaded' && shown.rows.length === 0 && (
        <p className="history__empty">还没有历史记录</p>
      )}
      {shown.state === 'loaded' && shown.rows.length > 0 && (
        <ul className="history__list" aria-label={tab.label}>
          {shown.rows.map((row) => {
            const look = KIND_LOOKS[row.kind];
            const rowBusy = busy === row.key;
            return (
              <li key={row.key} className="history-row">
                <span className="history-row__icon" aria-hidden="true">
                  {look.icon}
                </span>
                <div className="history-row__text">
                  <div className="history-row__title">
                    <span className="history-row__summary">{row.summary}</span>
                    <span
                      className={`history-row__tag${row.deleted ? ' history-row__tag--deleted' : ''}`}
                    >
                      {row.deleted ? '已删除' : '修改前'}
                    </span>
                  </div>
                  <span className="history-row__meta">
                    {look.label} · {relativeTime(row.time, now())}
                  </span>
                </div>
                <div className="history-row__actions">
                  {confirming === row.key ? (
                    <>
                      <button
                        type="button"
                        className="ui-button"
                        disabled={rowBusy}
                        onClick={() => setConfirming(null)}
                      >
                        取消
                      </button>
                      <button
                        type="button"
                        className="ui-button ui-button--primary"
                        disabled={busy !== null}
                        onClick={() => void operate(row, restoreRow, restoreFailureText)}
                      >
                        {rowBusy ? '恢复中…' : '确认恢复'}
                      </button>
                    </>
                  ) : (
                    <>
                      {row.source === 'local' && (
                        <button
                          type="button"
                          className="ui-button"
                          disabled={busy !== null}
                          onClick={() => void operate(row, removeRow, () => '删除失败')}
                        >
                          清除
                        </button>
                      )}
                      <button
                        type="button"
                        className="ui-button"
                        disabled={busy !== null}
                        onClick={() => {
                          setFailure('');
                          setConfirming(row.key);
                        }}
                      >
                        恢复
                      </button>
                    </>
                  )}
                </div>
              </li>
            );
          })}
        </ul>
      )}
      {shown.state === 'failed' && (
        <p className="history__error" role="alert">
          {shown.message}
        </p>
      )}
      {failure && (
        <p className="history__error" role="alert">
          {failure}
        </p>
      )}
    </Panel>
  );
}
