// "倒数日列表": the countdown days of the current workspace in the store's order, each with its
// meta line and buttons, and a button for a new one. The dialog follows the store, so the counts
// in its date lines are those of the day it is rendered on.
import { useEffect, useMemo, useState } from 'react';
import { toDateKey } from '../core';
import { Panel, PlusIcon, useConfirm } from '../shell/ui';
import {
  AnniversaryRow,
  countdownEntries,
  CountdownOverlayView,
  emptyTexts,
  rowActions,
  type CountdownOverlay,
  useWorkspaceAnniversaries,
} from './AnniversaryRows';
import { useAnniversaryStore } from './anniversaryStore';
import './page.css';

export interface AnniversaryListDialogProps {
  onClose: () => void;
  /** The clock; the real one unless a test hands in its own. */
  now?: () => number;
}

export function AnniversaryListDialog({ onClose, now = Date.now }: AnniversaryListDialogProps) {
  const { anniversaries, workspace } = useWorkspaceAnniversaries();
  const confirming = useConfirm((s) => s.request !== null);
  const [overlay, setOverlay] = useState<CountdownOverlay>(null);
  const today = toDateKey(new Date(now()));

  const entries = useMemo(() => countdownEntries(anniversaries, today), [anniversaries, today]);
  const empty = emptyTexts('dialog', workspace);

  useEffect(() => {
    useAnniversaryStore
      .getState()
      .fetchAll()
      .catch(() => undefined);
  }, []);

  // Escape, the backdrop and the close button belong to whatever is open over the list; the
  // editor and the share dialog may not be modal layers of their own, so this is checked here.
  const close = () => {
    if (overlay === null && !confirming) onClose();
  };

  return (
    <Panel
      title="倒数日列表"
      onClose={close}
      size="lg"
      className="countdown-dialog"
      actions={
        <button
          type="button"
          className="ui-button ui-button--primary countdown-button"
          onClick={() => setOverlay({ kind: 'editor', anniversary: null })}
        >
          <PlusIcon />
          {' 新建'}
        </button>
      }
    >
      {entries.length === 0 ? (
        <div className="countdown-empty">
          <p className="countdown-empty__title">{empty.title}</p>
          <p className="countdown-empty__hint">{empty.hint}</p>
        </div>
      ) : (
        <ul className="countdown-list" aria-label="倒数日">
          {entries.map((entry) => (
            <AnniversaryRow
              key={entry.anniversary.id}
              entry={entry}
              actions={rowActions(setOverlay)}
              icons={false}
            />
          ))}
        </ul>
      )}
      <CountdownOverlayView overlay={overlay} onClose={() => setOverlay(null)} />
    </Panel>
  );
}
