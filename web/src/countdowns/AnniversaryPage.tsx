// "倒数日": every countdown day of the current workspace, soonest first. Today is taken once when
// the page opens, so the counts stay those of that day while it is open; added, changed and
// deleted countdown days show at once.
import { useEffect, useMemo, useState } from 'react';
import { useNavigate } from 'react-router';
import { toDateKey, type CountdownCard } from '../core';
import type { HostChannel } from '../platform/host';
import { BackIcon, Icon, PlusIcon, useLayout } from '../shell/ui';
import {
  AnniversaryRow,
  CategoryEmoji,
  countdownEntries,
  CountdownOverlayView,
  emptyTexts,
  MetaLine,
  RowButtons,
  rowActions,
  type CountdownEntry,
  type CountdownOverlay,
  useWorkspaceAnniversaries,
} from './AnniversaryRows';
import { useAnniversaryStore } from './anniversaryStore';
import { BirthdayImport } from './BirthdayImport';
import './page.css';

const COUNTUP_NUMBER_COLOR = '#334155';

const byTitle = new Intl.Collator('zh-Hans-CN');

/** By the day each card counts to, then by title; records without a card go last. */
function soonestFirst(a: CountdownEntry, b: CountdownEntry): number {
  if (!a.card || !b.card) return Number(!a.card) - Number(!b.card);
  if (a.card.hitDate !== b.card.hitDate) return a.card.hitDate < b.card.hitDate ? -1 : 1;
  return byTitle.compare(a.card.title, b.card.title);
}

const ImportIcon = () => (
  <Icon size={16}>
    <path d="M12 4v11M8 11l4 4 4-4M5 20h14" />
  </Icon>
);

/** The right part of a narrow card: the count, or the celebration on the day itself. */
function DayCount({ card }: { card: CountdownCard | null }) {
  if (!card) return <div className="countdown-days countdown-days--none">日期无效</div>;
  if (card.mode === 'countdown' && card.days === 0) {
    return (
      <div className="countdown-days countdown-days--today">
        <span className="countdown-days__today">就是今天</span>
        <span className="countdown-days__party" aria-hidden="true">
          🎉
        </span>
      </div>
    );
  }
  const countup = card.mode === 'countup';
  return (
    <div className="countdown-days">
      <span
        className="countdown-days__number"
        style={{ color: countup ? COUNTUP_NUMBER_COLOR : card.category.color }}
      >
        {card.days}
      </span>
      <span className="countdown-days__caption">{countup ? '天' : '天后'}</span>
    </div>
  );
}

export interface AnniversaryPageProps {
  /** The clock; the real one unless a test hands in its own. */
  now?: () => number;
  /** The desktop host's channel for the birthday file; the real one unless a test replaces it. */
  hostChannel?: HostChannel | null;
}

export function AnniversaryPage({ now = Date.now, hostChannel }: AnniversaryPageProps) {
  const navigate = useNavigate();
  const wide = useLayout() === 'wide';
  const { anniversaries, workspace } = useWorkspaceAnniversaries();
  const loaded = useAnniversaryStore((s) => s.loaded);
  const [today] = useState(() => toDateKey(new Date(now())));
  const [overlay, setOverlay] = useState<CountdownOverlay>(null);
  const [importing, setImporting] = useState(false);

  useEffect(() => {
    // A failed read leaves the list as it is; the sync engine's hydrate fills it as well.
    useAnniversaryStore
      .getState()
      .fetchAll()
      .catch(() => undefined);
  }, []);

  const entries = useMemo(
    () => countdownEntries(anniversaries, today).sort(soonestFirst),
    [anniversaries, today],
  );
  const actions = rowActions(setOverlay);
  const create = () => setOverlay({ kind: 'editor', anniversary: null });
  const empty = emptyTexts('page', workspace);

  let body;
  if (!loaded && entries.length === 0) {
    body = <p className="countdown-message">加载中…</p>;
  } else if (entries.length === 0) {
    body = (
      <div className="countdown-empty">
        <p className="countdown-empty__title">{empty.title}</p>
        <p className="countdown-empty__hint">{empty.hint}</p>
        <button
          type="button"
          className="ui-button ui-button--primary countdown-button"
          onClick={create}
        >
          <PlusIcon />
          {' 新建倒数日'}
        </button>
      </div>
    );
  } else if (wide) {
    body = (
      <ul className="countdown-list" aria-label="倒数日">
        {entries.map((entry) => (
          <AnniversaryRow key={entry.anniversary.id} entry={entry} actions={actions} icons />
        ))}
      </ul>
    );
  } else {
    body = (
      <ul className="countdown-cards" aria-label="倒数日">
        {entries.map((entry) => (
          <li key={entry.anniversary.id} className="countdown-card">
            <div className="countdown-card__top">
              <CategoryEmoji entry={entry} />
              <div className="countdown-card__main">
                <p className="countdown-title">{entry.anniversary.title}</p>
                <MetaLine entry={entry} />
              </div>
              <DayCount card={entry.card} />
            </div>
            <RowButtons anniversary={entry.anniversary} actions={actions} icons />
          </li>
        ))}
      </ul>
    );
  }

  return (
    <div className="countdown-page">
      <header className="countdown-header">
        <div>
          <h1 className="countdown-header__title">{wide ? '倒数日列表' : '倒数日'}</h1>
          <p className="countdown-header__subtitle">记录每一个值得期待的日子。</p>
        </div>
        <div className="countdown-header__actions">
          <button
            type="button"
            className="ui-button countdown-button"
            onClick={() => setImporting(true)}
          >
            <ImportIcon />
            {' 导入生日'}
          </button>
          <button
            type="button"
            className="ui-button ui-button--primary countdown-button"
            onClick={create}
          >
            <PlusIcon />
            {' 新建'}
          </button>
          {wide && (
            <button
              type="button"
              className="ui-button countdown-button"
              onClick={() => void navigate('/')}
            >
              <BackIcon />
              {' 返回日历'}
            </button>
          )}
        </div>
      </header>
      {body}
      <CountdownOverlayView overlay={overlay} onClose={() => setOverlay(null)} />
      {importing && (
        <BirthdayImport
          onClose={() => setImporting(false)}
          now={now}
          {...(hostChannel !== undefined ? { hostChannel } : {})}
        />
      )}
    </div>
  );
}
