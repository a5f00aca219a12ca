// The field merge of synchronised records, the plan for one push answer and the version a
// conflict resolved with "mine" sends. The rules live in the core (core/sync/merge.h and
// core/sync/push_plan.h); one call covers a whole push answer.
import { wasm } from './module';
import { answerOrThrow } from './result';

export type RecordKind = 'task' | 'anniversary' | 'reminder' | 'note' | 'class' | 'habit' | 'focus';

/** A synchronised record as stored and sent: every field it carries, known or not. */
export type SyncRecord = Record<string, unknown>;

export interface FieldConflict {
  /** A field name, or "(删除)" for a delete-versus-change conflict. */
  field: string;
  ours: unknown;
  theirs: unknown;
}

export interface MergeResult {
  merged: SyncRecord;
  conflicts: FieldConflict[];
  /** merged carries changes of ours that theirs lacks: queue it again. */
  changed: boolean;
}

export interface PendingUpload {
  kind: RecordKind;
  record: SyncRecord;
  base: SyncRecord | null;
}

export interface ConflictEntry {
  id: string;
  entity: RecordKind;
  recordId: string;
  summary: string;
  ours: SyncRecord;
  theirs: SyncRecord;
  merged: SyncRecord;
  base: SyncRecord | null;
  fields: FieldConflict[];
}

export interface PushStep {
  kind: RecordKind;
  /** Written locally and merged into the store. */
  keep: SyncRecord;
  /** Queue `keep` again with `base` as its previous version. */
  requeue: boolean;
  base: SyncRecord | null;
  conflict: ConflictEntry | null;
}

/** The seven record arrays of a push answer, by their wire names. */
export type PushAnswer = Partial<Record<string, SyncRecord[]>>;

/** Three-way merge of one record; `base` null when no common version is known. */
export function mergeRecords(
  kind: RecordKind,
  base: SyncRecord | null,
  ours: SyncRecord,
  theirs: SyncRecord,
): MergeResult {
  return answerOrThrow<MergeResult>(
    wasm().mergeRecords(kind, JSON.stringify(base), JSON.stringify(ours), JSON.stringify(theirs)),
    'mergeRecords',
  );
}

/** One step per record of the answer, kinds in sync order, records in answer order. */
export function planPushAnswer(
  batch: PendingUpload[],
  answer: PushAnswer,
  now: number,
): PushStep[] {
  return answerOrThrow<PushStep[]>(
    wasm().planPushAnswer(JSON.stringify(batch), JSON.stringify(answer), now),
    'planPushAnswer',
  );
}

/** The version to enqueue when the user keeps their own side of a conflict. */
export function mineVersion(entry: ConflictEntry, now: number): SyncRecord {
  return answerOrThrow<SyncRecord>(wasm().mineVersion(JSON.stringify(entry), now), 'mineVersion');
}
