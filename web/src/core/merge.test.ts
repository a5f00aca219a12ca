import { beforeAll, describe, expect, it } from 'vitest';
import {
  mergeRecords,
  mineVersion,
  planPushAnswer,
  type PendingUpload,
  type PushAnswer,
  type RecordKind,
  type SyncRecord,
} from './merge';
import { initCoreForTests, loadCases } from './testCases';

type Patch = Record<string, unknown>;
type ConflictRow = [string, unknown, unknown];

interface MergeCase {
  name: string;
  kind: RecordKind;
  base: Patch | null;
  ours: Patch;
  theirs: Patch;
  merged: Patch;
  changed: boolean;
  conflicts: ConflictRow[];
}
interface PlanCase {
  name: string;
  batch: { kind: RecordKind; record: Patch; base: Patch | null }[];
  answer: Record<string, Patch[]>;
  now: number;
  want: {
    kind: RecordKind;
    keep: Patch;
    requeue: boolean;
    base?: Patch | null;
    conflict: { id: string; summary: string; fields: ConflictRow[] } | null;
  }[];
}
interface MineCase {
  name: string;
  kind: RecordKind;
  base: Patch | null;
  ours: Patch;
  theirs: Patch;
  now: number;
  want: Patch;
}
interface MergeTable {
  records: Record<RecordKind, SyncRecord>;
  merge: MergeCase[];
  pushPlan: PlanCase[];
  mine: MineCase[];
}

const table = loadCases<MergeTable>('merge_cases.json');
const arrayKinds: Record<string, RecordKind> = {
  tasks: 'task',
  anniversaries: 'anniversary',
  reminders: 'reminder',
  notes: 'note',
  class_schedules: 'class',
  habits: 'habit',
  focus_sessions: 'focus',
};

// The table's notation: the patch laid over a record, "<absent>" removing a field.
function patched(record: SyncRecord, patch: Patch): SyncRecord {
  const out: SyncRecord = { ...record };
  for (const [key, value] of Object.entries(patch)) {
    if (value === '<absent>') delete out[key];
    else out[key] = value;
  }
  return out;
}
function recordOf(kind: RecordKind, patch: Patch): SyncRecord;
function recordOf(kind: RecordKind, patch: Patch | null): SyncRecord | null;
function recordOf(kind: RecordKind, patch: Patch | null): SyncRecord | null {
  return patch === null ? null : patched(table.records[kind], patch);
}
const rows = (conflicts: { field: string; ours: unknown; theirs: unknown }[]) =>
  conflicts.map((c): ConflictRow => [c.field, c.ours, c.theirs]);

beforeAll(initCoreForTests);

describe('field merge in the wasm build', () => {
  it.each(table.merge)('$name', (c) => {
    const base = recordOf(c.kind, c.base);
    const ours = recordOf(c.kind, c.ours);
    const theirs = recordOf(c.kind, c.theirs);
    const r = mergeRecords(c.kind, base, ours, theirs);
    expect(r.merged).toEqual(patched(theirs, c.merged));
    expect(r.changed).toBe(c.changed);
    expect(rows(r.conflicts)).toEqual(c.conflicts);
    // Idempotent, and settled once the result comes back unchanged.
    const again = mergeRecords(c.kind, base, ours, r.merged);
    expect(again.merged).toEqual(r.merged);
    expect(again.changed).toBe(false);
    expect(mergeRecords(c.kind, base, r.merged, r.merged)).toEqual({
      merged: r.merged,
      conflicts: [],
      changed: false,
    });
  });
});

describe('push answer plan in the wasm build', () => {
  it.each(table.pushPlan)('$name', (c) => {
    const batch: PendingUpload[] = c.batch.map((row) => ({
      kind: row.kind,
      record: recordOf(row.kind, row.record),
      base: recordOf(row.kind, row.base),
    }));
    const answer: PushAnswer = {};
    for (const [array, patches] of Object.entries(c.answer)) {
      const kind = arrayKinds[array]!;
      answer[array] = patches.map((p) => recordOf(kind, p));
    }
    const steps = planPushAnswer(batch, answer, c.now);
    expect(steps).toHaveLength(c.want.length);
    steps.forEach((step, i) => {
      const want = c.want[i]!;
      expect(step.kind).toBe(want.kind);
      expect(step.keep).toEqual(recordOf(want.kind, want.keep));
      expect(step.requeue).toBe(want.requeue);
      if (want.base !== undefined) expect(step.base).toEqual(recordOf(want.kind, want.base));
      if (want.conflict === null) {
        expect(step.conflict).toBeNull();
      } else {
        expect(step.conflict).toMatchObject({
          id: want.conflict.id,
          summary: want.conflict.summary,
        });
        expect(rows(step.conflict!.fields)).toEqual(want.conflict.fields);
        expect(step.conflict!.merged).toEqual(step.keep);
      }
    });
  });

  it.each(table.mine)('mine: $name', (c) => {
    const batch: PendingUpload[] = [
      { kind: c.kind, record: recordOf(c.kind, c.ours), base: recordOf(c.kind, c.base) },
    ];
    const arrayName = Object.keys(arrayKinds).find((k) => arrayKinds[k] === c.kind)!;
    const [step] = planPushAnswer(
      batch,
      { [arrayName]: [recordOf(c.kind, c.theirs)] },
      c.now - 60_000,
    );
    expect(step?.conflict).not.toBeNull();
    expect(mineVersion(step!.conflict!, c.now)).toEqual(recordOf(c.kind, c.want));
  });

  it('reports input the core cannot read', () => {
    expect(() =>
      planPushAnswer([{ kind: 'tasks' as RecordKind, record: {}, base: null }], {}, 1),
    ).toThrow(/refused planPushAnswer: a batch row without a record kind/);
  });
});
