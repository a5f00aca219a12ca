import { Dexie } from 'dexie';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';
import { DATABASE_NAME, LocalDatabase } from './database';
import { LocalRepository } from './repository';

type StoreShape = {
  key: string | string[] | null;
  auto: boolean;
  indexes: Record<string, unknown>;
};

/** Tables, keys and indexes as IndexedDB itself reports them. */
function rawSchema(factory: IDBFactory): Promise<Record<string, StoreShape>> {
  return new Promise((resolve, reject) => {
    const request = factory.open(DATABASE_NAME);
    request.onerror = () => reject(request.error);
    request.onsuccess = () => {
      const idb = request.result;
      const shape: Record<string, StoreShape> = {};
      const names = [...idb.objectStoreNames];
      const tx = idb.transaction(names, 'readonly');
      for (const name of names) {
        const store = tx.objectStore(name);
        const indexes: Record<string, unknown> = {};
        for (const index of [...store.indexNames]) {
          const { keyPath, unique, multiEntry } = store.index(index);
          indexes[index] = { keyPath, unique, multiEntry };
        }
        shape[name] = { key: store.keyPath, auto: store.autoIncrement, indexes };
      }
      idb.close();
      resolve(shape);
    };
  });
}

const plain = (keyPath: string | string[]) => ({ keyPath, unique: false, multiEntry: false });
const synced = {
  updated_at: plain('updated_at'),
  sub_account_id: plain('sub_account_id'),
};

const VERSION_9: Record<string, StoreShape> = {
  tasks: { key: 'id', auto: false, indexes: { date: plain('date'), ...synced } },
  anniversaries: { key: 'id', auto: false, indexes: synced },
  reminders: { key: 'id', auto: false, indexes: synced },
  notes: { key: 'id', auto: false, indexes: synced },
  classSchedules: { key: 'id', auto: false, indexes: synced },
  habits: { key: 'id', auto: false, indexes: synced },
  focusSessions: {
    key: 'id',
    auto: false,
    indexes: { date: plain('date'), updated_at: plain('updated_at') },
  },
  pending: { key: 'key', auto: false, indexes: { entity: plain('entity') } },
  meta: { key: 'key', auto: false, indexes: {} },
  snapshots: {
    key: 'id',
    auto: true,
    indexes: {
      '[entity+recordId]': plain(['entity', 'recordId']),
      entity: plain('entity'),
      createdAt: plain('createdAt'),
    },
  },
  subAccounts: { key: 'id', auto: false, indexes: { updated_at: plain('updated_at') } },
  classConfig: { key: 'id', auto: false, indexes: {} },
  annImages: { key: 'id', auto: false, indexes: {} },
};

describe('the local database', () => {
  it('is created with the tables and indexes of version 9', async () => {
    const factory = new IDBFactory();
    const db = new LocalDatabase({ indexedDB: factory, IDBKeyRange });
    await db.open();
    expect(db.verno).toBe(9);
    db.close();
    expect(await rawSchema(factory)).toEqual(VERSION_9);
  });

  it('upgrades a version-1 database without touching its rows', async () => {
    const factory = new IDBFactory();
    // The database as the first version of the program left it.
    const old = new Dexie(DATABASE_NAME, { indexedDB: factory, IDBKeyRange });
    old.version(1).stores({
      tasks: 'id, date, updated_at',
      anniversaries: 'id, updated_at',
      reminders: 'id, updated_at',
      pending: '&key, entity',
      meta: '&key',
    });
    const rows: Record<string, object[]> = {
      tasks: [
        { id: 't1', date: '2024-05-01', content: '旧任务', sub_account_id: 'ws', legacy: [1] },
        { id: 't2', date: '2024-05-03', content: '另一个', updated_at: 7 },
      ],
      anniversaries: [{ id: 'a1', title: '生日', target_date: '2000-01-01' }],
      reminders: [{ id: 'r1', content: '喝水', trigger_at: 1 }],
      pending: [{ key: 'task:t1', entity: 'task', record: { id: 't1' }, base: null }],
      meta: [{ key: 'lastSyncAt', value: '123' }],
    };
    for (const [table, list] of Object.entries(rows)) await old.table(table).bulkPut(list);
    old.close();

    const db = new LocalDatabase({ indexedDB: factory, IDBKeyRange });
    await db.open();
    expect(db.verno).toBe(9);
    for (const [table, list] of Object.entries(rows)) {
      const stored = await db.table(table).toArray();
      expect(stored.map((r) => JSON.stringify(r))).toEqual(list.map((r) => JSON.stringify(r)));
    }
    // The index added by version 3 covers the rows written before it existed.
    const repo = new LocalRepository(db);
    await repo.deleteTasksBySubAccount('ws');
    expect((await repo.tasksByDateRange('2024-05-01', '2024-05-31')).map((t) => t.id)).toEqual([
      't2',
    ]);
    expect(await repo.getMeta('lastSyncAt')).toBe('123');
    db.close();
    expect(await rawSchema(factory)).toEqual(VERSION_9);
  });
});
