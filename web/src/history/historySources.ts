// Reading, restoring and clearing the rows of the two sources. A local restore writes the kept
// version back as a new change that the next upload carries; a cloud restore is done by the
// service, and the record it answers with is only written here.
import { isSyncKind, type KindedRecord } from '../store';
import { ServiceError, serviceErrorText } from '../sync/serviceClient';
import { applyRestoredFromServer, restoreFromSnapshot, syncContext } from '../sync/syncEngine';
import {
  rowFromSnapshot,
  rowsFromHistoryAnswer,
  type HistoryFilter,
  type HistoryRow,
  type HistorySource,
} from './historyRows';

export const RESTORE_FAILED = '恢复失败';
/** A 2xx answer without the fields a call relies on fails like any unusable answer. */
const UNUSABLE_ANSWER = '请求失败，请重试';

export async function loadRows(
  source: HistorySource,
  filter: HistoryFilter | undefined,
): Promise<HistoryRow[]> {
  if (source === 'local') {
    const snapshots = await syncContext
      .repository()
      .listSnapshots(filter ? { entity: filter.kind, recordId: filter.id } : {});
    return snapshots.map(rowFromSnapshot);
  }
  const data = await syncContext
    .service()
    .get('/history', { entity: filter?.kind, entity_id: filter?.id });
  return rowsFromHistoryAnswer(data);
}

function isRestoredRecord(data: unknown): data is KindedRecord {
  if (typeof data !== 'object' || data === null) return false;
  const { entity, record } = data as Record<string, unknown>;
  return (
    isSyncKind(entity) &&
    typeof record === 'object' &&
    record !== null &&
    typeof (record as Record<string, unknown>).id === 'string'
  );
}

export async function restoreRow(row: HistoryRow): Promise<void> {
  if (row.source === 'local') {
    const { entity, record } = await syncContext.repository().restoreSnapshot(Number(row.key));
    await restoreFromSnapshot(entity, record);
    return;
  }
  const data = await syncContext.service().post(`/history/${encodeURIComponent(row.key)}/restore`);
  if (!isRestoredRecord(data)) throw new Error(UNUSABLE_ANSWER);
  await applyRestoredFromServer(data.entity, data.record);
}

export function removeRow(row: HistoryRow): Promise<void> {
  if (row.source !== 'local') return Promise.reject(new Error('cloud history is kept'));
  return syncContext.repository().deleteSnapshot(Number(row.key));
}

/**
 * The text of a failed restore: the service's own message (or its no-connection text), the
 * failure's message, or the fallback when it has none.
 */
export function restoreFailureText(error: unknown): string {
  if (error instanceof ServiceError) {
    const text = serviceErrorText(error);
    return text === UNUSABLE_ANSWER ? RESTORE_FAILED : text;
  }
  if (error instanceof Error && error.message) return error.message;
  return RESTORE_FAILED;
}
