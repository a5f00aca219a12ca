// Import and export, computed by the core (core/transfer/): the backup text and the task table
// of records read from the local database, the export file name, and the items of a file picked
// for an import, or the reason it is refused.
import { wasm } from './module';
import { answerOrThrow } from './result';
import { civilDateTimeText } from './recurrence';

/** What a backup holds: every list of the local database, and the timetable configuration. */
export interface BackupMembers {
  tasks: readonly AnyRecord[];
  anniversaries: readonly AnyRecord[];
  reminders: readonly AnyRecord[];
  notes: readonly AnyRecord[];
  class_schedules: readonly AnyRecord[];
  class_config: AnyRecord | null;
  sub_accounts: readonly AnyRecord[];
  habits: readonly AnyRecord[];
  focus_sessions: readonly AnyRecord[];
}

/** A stored record, written whole with every field it carries. */
export type AnyRecord = Readonly<Record<string, unknown>>;

/** The backup file's text (two-space JSON, members in their fixed order). */
export function writeBackup(members: BackupMembers, exportedAt: number): string {
  return answerOrThrow<string>(
    wasm().transferWriteBackup(JSON.stringify(members), exportedAt),
    'a backup',
  );
}

/** The task table: byte-order mark, CR LF between rows, no line break after the last. */
export function writeTaskCsv(tasks: readonly AnyRecord[]): string {
  return answerOrThrow<string>(wasm().transferWriteTaskCsv(JSON.stringify(tasks)), 'a task list');
}

/** "tessaly-export-20240501-0830.json" for an export at that local moment. */
export function exportFileName(at: Date, extension: 'json' | 'csv'): string {
  return answerOrThrow<string>(
    wasm().transferExportFileName(civilDateTimeText(at), extension),
    'an export time',
  );
}

export type ImportKind = 'task' | 'anniversary' | 'reminder' | 'note' | 'class' | 'class_config';

/** The values of a task an import creates (a CSV row). */
export interface TaskCreateValues {
  date: string;
  content: string;
  time: string;
  priority: '' | 'low' | 'medium' | 'high';
  recurrence: string;
  /** Only this program's own task table carries the three below. */
  completed: boolean;
  subtasks: string[];
  tags: string[];
}

/** One selectable line of an import's preview. */
export interface ImportItem {
  /** "task:<id>", "ann:3", "class_config", "csv:2" …; not unique when a file repeats an id. */
  key: string;
  kind: ImportKind;
  label: string;
  meta: string;
  /** '' or why the item is faulty. */
  error: string;
  /** The record's id, '' without one (and for the configuration and CSV rows). */
  id: string;
  /** The record to write (backup); null when faulty. */
  record: Record<string, unknown> | null;
  /** The task to create (CSV). */
  create: TaskCreateValues | null;
}

export type ImportRead = { source: 'backup' | 'csv'; items: ImportItem[] } | { error: string };

const toLocal = (ms: number): string => civilDateTimeText(new Date(ms));

/**
 * The items of a picked file (read as UTF-8 text), or why it is refused, in Chinese, to show as
 * it is. `today` is the date key a CSV row without a date goes on.
 */
export function readImportFile(text: string, today: string): ImportRead {
  const answer = JSON.parse(wasm().transferReadImport(text, today, toLocal)) as
    { ok: { source: 'backup' | 'csv'; items: ImportItem[] } } | { error: string };
  return 'ok' in answer ? answer.ok : { error: answer.error };
}
