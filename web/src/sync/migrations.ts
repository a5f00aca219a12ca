// The one-time migrations of data older versions kept under settings keys: each runs once per
// database (a meta key marks it done) and queues what it moves, so the service learns it too.
import { localDate, splitDateKey } from '../core/dates';
import {
  isFieldSet,
  type ClassEntry,
  type FocusDay,
  type FocusSession,
  type Note,
  type RecordOfKind,
  type SyncKind,
} from '../store';
import { isWireRecord } from './kindRegistry';
import { syncContext } from './syncState';

const FOCUS_SESSIONS_PER_DAY = 200;
const DEFAULT_FOCUS_MINUTES = 25;

/** The JSON under a legacy key: undefined when the key is absent, null when it does not parse. */
function readLegacy(key: string): unknown {
  const text = syncContext.settings()?.getItem(key);
  if (text === null || text === undefined) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

function removeLegacy(key: string): void {
  try {
    syncContext.settings()?.removeItem(key);
  } catch {
    // A key that cannot be removed is read again by no one: the meta key marks the migration done.
  }
}

function text(value: unknown, fallback = ''): string {
  return typeof value === 'string' ? value : fallback;
}

function wholeNumber(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

function objects(value: unknown): Record<string, unknown>[] {
  return Array.isArray(value) ? value.filter(isFieldSet) : [];
}

function legacyRecords<K extends SyncKind>(value: unknown): RecordOfKind[K][] {
  return (Array.isArray(value) ? value.filter(isWireRecord) : []) as RecordOfKind[K][];
}

const MIGRATION_KEYS = [
  'migrated_from_snapshot',
  'migrated_notes',
  'migrated_classes',
  'migrated_focus',
] as const;
type MigrationKey = (typeof MIGRATION_KEYS)[number];

/** Which migrations have run, read together: every start asks, and usually all of them have. */
async function migrationsDone(): Promise<ReadonlySet<MigrationKey>> {
  const repo = syncContext.repository();
  const marks = await Promise.all(MIGRATION_KEYS.map((key) => repo.getMeta(key)));
  return new Set(MIGRATION_KEYS.filter((_, i) => marks[i]));
}

/** Runs a migration once: its meta key marks it done, whatever its input held. */
async function once(
  done: ReadonlySet<MigrationKey>,
  metaKey: MigrationKey,
  legacyKey: string,
  run: (data: unknown) => Promise<void>,
) {
  if (done.has(metaKey)) return;
  const repo = syncContext.repository();
  const data = readLegacy(legacyKey);
  if (data !== undefined && data !== null) await run(data);
  if (data !== undefined) removeLegacy(legacyKey);
  await repo.setMeta(metaKey, '1');
}

export async function runMigrations(userId: string): Promise<void> {
  const repo = syncContext.repository();
  const now = syncContext.now();
  const done = await migrationsDone();
  if (done.size === MIGRATION_KEYS.length) return;

  await once(done, 'migrated_from_snapshot', `calendar.snapshot.${userId}`, async (data) => {
    if (!isFieldSet(data)) return;
    const byDate = isFieldSet(data.tasksByDate) ? data.tasksByDate : {};
    const tasks = Object.values(byDate).flatMap((day) => legacyRecords<'task'>(day));
    const anniversaries = legacyRecords<'anniversary'>(data.anniversaries);
    const reminders = legacyRecords<'reminder'>(data.reminders);
    if (tasks.length + anniversaries.length + reminders.length > 0) {
      await repo.putRecords('task', tasks);
      await repo.putRecords('anniversary', anniversaries);
      await repo.putRecords('reminder', reminders);
    }
    for (const record of legacyRecords<'task'>(data.pendingTasks)) {
      await repo.enqueuePending('task', record);
    }
    for (const record of legacyRecords<'anniversary'>(data.pendingAnns)) {
      await repo.enqueuePending('anniversary', record);
    }
    for (const record of legacyRecords<'reminder'>(data.pendingReminders)) {
      await repo.enqueuePending('reminder', record);
    }
    const lastSyncAt = wholeNumber(data.lastSyncAt, 0);
    if (lastSyncAt !== 0) await repo.setMeta('lastSyncAt', String(lastSyncAt));
  });

  await once(done, 'migrated_notes', 'calendar.prototype.notes', async (data) => {
    const notes = objects(data)
      .filter(isWireRecord)
      .map((n): Note => {
        const at = wholeNumber(n.updatedAt, now);
        return {
          id: n.id,
          user_id: userId,
          title: text(n.title),
          content: text(n.content),
          pinned: Boolean(n.pinned),
          created_at: at,
          updated_at: at,
          deleted_at: null,
          sub_account_id: null,
        };
      });
    await repo.putAndQueue(
      'note',
      notes.map((record) => ({ record })),
    );
  });

  await once(done, 'migrated_classes', 'calendar.prototype.classes', async (data) => {
    const classes = objects(data)
      .filter(isWireRecord)
      .map((c): ClassEntry => ({
        id: c.id,
        user_id: userId,
        name: text(c.name),
        weekday: wholeNumber(c.weekday, 1),
        period: wholeNumber(c.period, 1),
        start_time: text(c.startTime),
        end_time: text(c.endTime),
        location: text(c.location),
        teacher: text(c.teacher),
        color: text(c.color, '#0d9488') || '#0d9488',
        week_pattern: 'all',
        created_at: now,
        updated_at: now,
        deleted_at: null,
        sub_account_id: null,
      }));
    await repo.putAndQueue(
      'class',
      classes.map((record) => ({ record })),
    );
  });

  await once(done, 'migrated_focus', 'calendar.pomodoro.counts', async (data) => {
    if (!isFieldSet(data)) return;
    const config = readLegacy('calendar.pomodoro.config');
    const configured = isFieldSet(config) ? config.focusMin : undefined;
    const minutes =
      typeof configured === 'number' && configured >= 1 && configured <= 120
        ? configured
        : DEFAULT_FOCUS_MINUTES;
    const days: FocusDay[] = [];
    for (const [date, count] of Object.entries(data)) {
      const day = splitDateKey(date);
      if (!day || typeof count !== 'number' || !Number.isInteger(count)) continue;
      if (count < 1) continue;
      const noon = localDate(day.year, day.month, day.day, 12).getTime();
      const sessions: FocusSession[] = [];
      for (let i = 0; i < Math.min(count, FOCUS_SESSIONS_PER_DAY); i++) {
        sessions.push({ s: noon + i * 60_000, m: minutes, t: null });
      }
      days.push({
        id: syncContext.newId(),
        user_id: userId,
        date,
        sessions,
        created_at: now,
        updated_at: now,
        deleted_at: null,
        sub_account_id: null,
      });
    }
    await repo.putAndQueue(
      'focus',
      days.map((record) => ({ record })),
    );
  });
}
