// For tests: conflict entries made the way the sync engine makes them, by the core's plan for a
// push answer, over the sample records of the shared merge table.
import { planPushAnswer, type ConflictEntry, type SyncRecord } from '../core/merge';
import { loadCases } from '../core/testCases';
import { KINDS, type RecordOfKind, type SyncKind } from '../store';

/** One complete record of every kind, the same ones the native merge tests use. */
export const SAMPLE_RECORDS = loadCases<{ records: Record<SyncKind, SyncRecord> }>(
  'merge_cases.json',
).records;

/** A sample record of the kind with the given fields laid over it. */
export function sample<K extends SyncKind>(kind: K, fields: SyncRecord = {}): RecordOfKind[K] {
  return { ...SAMPLE_RECORDS[kind], ...fields } as unknown as RecordOfKind[K];
}

export interface ConflictSides {
  /** Fields over the sample record; null for an upload without a base. */
  base: SyncRecord | null;
  ours: SyncRecord;
  theirs: SyncRecord;
}

/** The conflict the engine reports when the service answers `theirs` to an upload of `ours`. */
export function conflictOf(kind: SyncKind, sides: ConflictSides, now = 1_000): ConflictEntry {
  const [step] = planPushAnswer(
    [
      {
        kind,
        record: sample(kind, sides.ours),
        base: sides.base === null ? null : sample(kind, sides.base),
      },
    ],
    { [KINDS[kind].wire]: [sample(kind, sides.theirs)] },
    now,
  );
  if (!step?.conflict) throw new Error(`no conflict between the two ${kind} versions`);
  return step.conflict;
}
