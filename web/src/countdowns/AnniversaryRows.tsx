// What the countdown page and the countdown list dialog share: which countdown days a workspace
// shows, their card data in one core call, the meta line, a row with its three buttons, the
// delete confirmation, and the editor and share dialog opened over either screen.
import { useMemo, type ReactNode } from 'react';
import { countdownCards, type CountdownCard } from '../core';
import { Icon, TrashIcon, useConfirm } from '../shell/ui';
import type { Anniversary } from '../store';
import { AnniversaryEditor } from './AnniversaryEditor';
import { useWorkspaceFilter, visibleRecords } from '../workspaces/visibility';
import { useWorkspaceStore } from '../workspaces/workspaceStore';
import { useAnniversaryStore } from './anniversaryStore';
import { categoryInfo, ruleName } from './categories';
import { ShareDialog } from './ShareDialog';

/**
 * The countdown days of the store the current workspace shows, in list order, and that
 * workspace ("all" or an id); the screen re-renders when either changes.
 */
export function useWorkspaceAnniversaries(): {
  anniversaries: readonly Anniversary[];
  workspace: string;
} {
  const all = useAnniversaryStore((s) => s.anniversaries);
  const visible = useWorkspaceFilter();
  const workspace = useWorkspaceStore((s) => s.currentId);
  const anniversaries = useMemo(() => visibleRecords(all, visible), [all, visible]);
  return { anniversaries, workspace };
}

export interface CountdownEntry {
  anniversary: Anniversary;
  /** Null for a record whose target date names no real day: it has no count to show. */
  card: CountdownCard | null;
}

/** Each countdown day with its card data on `today`, in the order given. */
export function countdownEntries(
  anniversaries: readonly Anniversary[],
  today: string,
): CountdownEntry[] {
  if (anniversaries.length === 0) return [];
  const cards = countdownCards(anniversaries, today);
  return anniversaries.map((anniversary, i) => ({ anniversary, card: cards[i] ?? null }));
}

interface EmptyTexts {
  title: string;
  hint: string;
}

const EMPTY_TEXTS: Record<'page' | 'dialog', { all: EmptyTexts; workspace: EmptyTexts }> = {
  page: {
    all: { title: '还没有倒数日', hint: '记录生日、纪念日、考试等重要日子，自动倒数。' },
    workspace: { title: '该工作空间下没有倒数日', hint: '切换到其他工作空间，或在这里新建一个。' },
  },
  dialog: {
    all: { title: '还没有倒数日', hint: '点击右上角「新建」，开始记录一个重要日子。' },
    workspace: { title: '该工作空间下没有倒数日', hint: '切换到「工作空间」或新建一个吧。' },
  },
};

export function emptyTexts(screen: 'page' | 'dialog', workspace: string): EmptyTexts {
  return EMPTY_TEXTS[screen][workspace === 'all' ? 'all' : 'workspace'];
}

/** Category label, calendar badge, date line and rule names of one countdown day. */
export function MetaLine({ entry }: { entry: CountdownEntry }) {
  const { anniversary, card } = entry;
  const category = card?.category ?? categoryInfo(anniversary.category);
  const lunar = anniversary.calendar === 'lunar';
  const rules = card?.ruleNames ?? anniversary.rules.map(ruleName);
  return (
    <p className="countdown-meta">
      <span style={{ color: category.color }}>{category.label}</span>
      {' · '}
      <span className={`countdown-badge${lunar ? ' countdown-badge--lunar' : ''}`}>
        {lunar ? '农历' : '公历'}
      </span>
      {' · '}
      <span>{card?.dateLine ?? anniversary.target_date}</span>
      {' · '}
      <span>{rules.join(' / ')}</span>
    </p>
  );
}

/** The category emoji on a light tint of the category colour. */
export function CategoryEmoji({ entry }: { entry: CountdownEntry }) {
  const category = entry.card?.category ?? categoryInfo(entry.anniversary.category);
  return (
    <span
      className="countdown-emoji"
      // Category colours are "#" and six hexadecimal digits; two more give the tint's opacity.
      style={{ backgroundColor: `${category.color}26` }}
      aria-hidden="true"
    >
      {category.icon}
    </span>
  );
}

const ShareIcon = () => (
  <Icon size={16}>
    <path d="M12 15V4M8 8l4-4 4 4M5 12v7h14v-7" />
  </Icon>
);

const EditIcon = () => (
  <Icon size={16}>
    <path d="M4 20h4L19 9l-4-4L4 16v4zM13 7l4 4" />
  </Icon>
);

export interface RowActions {
  onShare: (anniversary: Anniversary) => void;
  onEdit: (anniversary: Anniversary) => void;
  onDelete: (anniversary: Anniversary) => void;
}

/** " 分享", " 编辑", " 删除" with icons (the page), or the bare words (the list dialog). */
export function RowButtons({
  anniversary,
  actions,
  icons,
}: {
  anniversary: Anniversary;
  actions: RowActions;
  icons: boolean;
}) {
  const label = (icon: ReactNode, text: string) =>
    icons ? (
      <>
        {icon}
        {` ${text}`}
      </>
    ) : (
      text
    );
  return (
    <div className="countdown-buttons">
      <button
        type="button"
        className="ui-button countdown-button"
        onClick={() => actions.onShare(anniversary)}
      >
        {label(<ShareIcon />, '分享')}
      </button>
      <button
        type="button"
        className="ui-button countdown-button"
        onClick={() => actions.onEdit(anniversary)}
      >
        {label(<EditIcon />, '编辑')}
      </button>
      <button
        type="button"
        className="ui-button countdown-button countdown-button--danger"
        onClick={() => actions.onDelete(anniversary)}
      >
        {label(<TrashIcon />, '删除')}
      </button>
    </div>
  );
}

/** One countdown day as a row: emoji, title, meta line and its buttons. */
export function AnniversaryRow({
  entry,
  actions,
  icons,
}: {
  entry: CountdownEntry;
  actions: RowActions;
  icons: boolean;
}) {
  return (
    <li className="countdown-row">
      <CategoryEmoji entry={entry} />
      <div className="countdown-row__main">
        <p className="countdown-title">{entry.anniversary.title}</p>
        <MetaLine entry={entry} />
      </div>
      <RowButtons anniversary={entry.anniversary} actions={actions} icons={icons} />
    </li>
  );
}

/**
 * Asks before deleting; confirming removes the countdown day. A failed removal is not shown: the
 * confirmation closes either way.
 */
export function confirmDeleteAnniversary(anniversary: Anniversary): Promise<boolean> {
  return useConfirm.getState().confirm({
    title: '删除倒数日',
    message: `确定删除倒数日「${anniversary.title}」吗？`,
    confirmText: '删除',
    destructive: true,
    action: () =>
      useAnniversaryStore
        .getState()
        .remove(anniversary.id)
        .catch(() => undefined),
  });
}

/** What is open over a countdown screen. */
export type CountdownOverlay =
  | { kind: 'editor'; anniversary: Anniversary | null }
  | { kind: 'share'; anniversary: Anniversary }
  | null;

export function CountdownOverlayView({
  overlay,
  onClose,
}: {
  overlay: CountdownOverlay;
  onClose: () => void;
}) {
  if (overlay === null) return null;
  return overlay.kind === 'editor' ? (
    <AnniversaryEditor anniversary={overlay.anniversary} onClose={onClose} />
  ) : (
    <ShareDialog anniversary={overlay.anniversary} onClose={onClose} />
  );
}

/** The row buttons' actions over a screen's overlay state. */
export function rowActions(open: (overlay: CountdownOverlay) => void): RowActions {
  return {
    onShare: (anniversary) => open({ kind: 'share', anniversary }),
    onEdit: (anniversary) => open({ kind: 'editor', anniversary }),
    onDelete: (anniversary) => void confirmDeleteAnniversary(anniversary),
  };
}
