// The rows of the history viewer, built alike from the local snapshots and from the service's
// history items: what a row shows (icon, label, summary, tag, relative time) and how each source
// is read into rows.
import { isSyncKind, type Snapshot, type SyncKind } from '../store';

/** Which versions the viewer lists: all of them, or those of one record. */
export interface HistoryFilter {
  kind: SyncKind;
  id: string;
}

export type HistorySource = 'local' | 'cloud';

export interface HistoryRow {
  /** The snapshot's id as text (local) or the service item's id (cloud). */
  key: string;
  source: HistorySource;
  kind: SyncKind;
  summary: string;
  /** The version was kept because the record was deleted ("已删除"); otherwise "修改前". */
  deleted: boolean;
  /** Epoch milliseconds when the version was kept. */
  time: number;
}

export const KIND_LOOKS: { readonly [K in SyncKind]: { icon: string; label: string } } = {
  task: { icon: '✅', label: '任务' },
  anniversary: { icon: '🎂', label: '倒数日' },
  reminder: { icon: '🔔', label: '提醒' },
  note: { icon: '📝', label: '笔记' },
  class: { icon: '📚', label: '课程' },
  habit: { icon: '✅', label: '习惯' },
  focus: { icon: '⏱️', label: '专注' },
};

export const UNREADABLE_SNAPSHOT = '(无法解析的历史快照)';

/** A field as text; anything else (a damaged or foreign version) reads as empty. */
function text(record: Record<string, unknown>, field: string): string {
  const value = record[field];
  return typeof value === 'string' ? value : '';
}

function orUntitled(value: string, untitled: string): string {
  return value.trim() === '' ? untitled : value;
}

/** The one line that names a kept version of a record of the kind. */
export function summarise(kind: SyncKind, record: Record<string, unknown>): string {
  switch (kind) {
    case 'task':
      return `${text(record, 'content')} · ${text(record, 'date')}`;
    case 'anniversary':
      return text(record, 'title');
    case 'note':
      return orUntitled(text(record, 'title'), '(未命名笔记)');
    case 'class':
      return orUntitled(text(record, 'name'), '(未命名课程)');
    case 'habit':
      return text(record, 'name');
    case 'focus':
      return `专注记录 · ${text(record, 'date')}`;
    case 'reminder':
      return text(record, 'content');
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The summary of a version the service sends as JSON text; text that is no record says so. */
export function summariseSnapshotText(kind: SyncKind, snapshot: unknown): string {
  let record: unknown = snapshot;
  if (typeof snapshot === 'string') {
    try {
      record = JSON.parse(snapshot);
    } catch {
      return UNREADABLE_SNAPSHOT;
    }
  }
  return isObject(record) ? summarise(kind, record) : UNREADABLE_SNAPSHOT;
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/**
 * How long ago a version was kept, as the row shows it. A time a little ahead of this device's
 * clock (the service's clock runs apart from it) reads as just now.
 */
export function relativeTime(time: number, now: number): string {
  const ago = now - time;
  if (ago < MINUTE) return '刚刚';
  if (ago < HOUR) return `${Math.floor(ago / MINUTE)} 分钟前`;
  if (ago < DAY) return `${Math.floor(ago / HOUR)} 小时前`;
  if (ago < 7 * DAY) return `${Math.floor(ago / DAY)} 天前`;
  return new Date(time).toLocaleDateString('zh-CN');
}

export function rowFromSnapshot(snapshot: Snapshot): HistoryRow {
  return {
    key: String(snapshot.id),
    source: 'local',
    kind: snapshot.entity,
    summary: summarise(snapshot.entity, snapshot.snapshot as unknown as Record<string, unknown>),
    deleted: snapshot.reason === 'delete',
    time: snapshot.createdAt,
  };
}

/**
 * The rows of the service's history answer. An answer without an item list is a failed read;
 * single items that are not versions of a known kind are left out, since nothing could restore
 * them on this device.
 */
export function rowsFromHistoryAnswer(data: unknown): HistoryRow[] {
  const items = isObject(data) ? data.items : undefined;
  if (!Array.isArray(items)) throw new Error('the history answer has no item list');
  const rows: HistoryRow[] = [];
  for (const item of items as unknown[]) {
    if (!isObject(item)) continue;
    const { id, entity, action, snapshot, created_at: createdAt } = item;
    if ((typeof id !== 'string' && typeof id !== 'number') || id === '') continue;
    if (!isSyncKind(entity)) continue;
    rows.push({
      key: String(id),
      source: 'cloud',
      kind: entity,
      summary: summariseSnapshotText(entity, snapshot),
      deleted: action === 'delete',
      time: typeof createdAt === 'number' && Number.isFinite(createdAt) ? createdAt : 0,
    });
  }
  return rows;
}
