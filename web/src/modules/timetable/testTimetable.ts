// For tests: the timetable's stores over a fresh in-memory database (fake-indexeddb) with the
// sync engine's local enqueue, a clock the test moves, predictable ids, and a stand-in for the
// account service's "/class-config" that keeps one version and checks the edited one like the
// service does.
import type { ClassConfig, ClassEntry } from '../../store';
import { ServiceError } from '../../sync/serviceClient';
import { registerKindStore, stopSyncTimers, syncContext } from '../../sync/syncEngine';
import { openTestTaskDatabase, type TestTaskDatabase } from '../../tasks/testDatabase';
import {
  classConfigContext,
  useClassConfigStore,
  type ClassConfigClient,
} from './classConfigStore';
import { classContext, classKindStore, useClassStore } from './classStore';

export interface ConfigService extends ClassConfigClient {
  /** The version the service holds; null before any save. */
  stored: ClassConfig | null;
  /** The bodies of every PUT, in order. */
  puts: unknown[];
  /** The next call fails without an answer, as when offline. */
  failNext(): void;
  /** Another device saves: the service's version changes under this one. */
  saveElsewhere(changes: Partial<ClassConfig>): ClassConfig;
}

export function configService(): ConfigService {
  let clock = 1_000_000;
  let offline = false;
  const network = () => new ServiceError(0, undefined, true, 'offline');
  const service: ConfigService = {
    stored: null,
    puts: [],
    failNext() {
      offline = true;
    },
    saveElsewhere(changes) {
      const base = service.stored ?? {
        id: 'cfg',
        user_id: 'u1',
        term_start: '',
        term_weeks: 16,
        periods: [],
      };
      service.stored = { ...base, ...changes, updated_at: ++clock } as ClassConfig;
      return service.stored;
    },
    get<T>(): Promise<T> {
      if (offline) {
        offline = false;
        return Promise.reject(network());
      }
      return Promise.resolve({ class_config: service.stored } as T);
    },
    put<T>(_path: string, body?: unknown): Promise<T> {
      service.puts.push(body);
      if (offline) {
        offline = false;
        return Promise.reject(network());
      }
      const edit = body as Pick<
        ClassConfig,
        'term_start' | 'term_weeks' | 'periods' | 'updated_at'
      >;
      const current = service.stored?.updated_at ?? 0;
      if (edit.updated_at !== current) {
        return Promise.reject(
          new ServiceError(
            409,
            { message: '版本冲突', data: { class_config: service.stored } },
            false,
            'HTTP 409',
          ),
        );
      }
      service.saveElsewhere({
        term_start: edit.term_start,
        term_weeks: edit.term_weeks,
        periods: edit.periods,
      });
      return Promise.resolve({ class_config: service.stored } as T);
    },
  };
  return service;
}

export interface TestTimetable extends TestTaskDatabase {
  service: ConfigService;
}

/** Opens the database and points both stores and the sync engine at it; close() undoes it all. */
export function openTestTimetable(): TestTimetable {
  const syncDefaults = { ...syncContext };
  const configDefaults = { ...classConfigContext };
  const classDefaults = { ...classContext };
  const base = openTestTaskDatabase();
  let ids = 0;
  Object.assign(syncContext, { now: () => base.clock.now, newId: () => `c-${++ids}` });
  const service = configService();
  classConfigContext.client = () => service;
  classContext.userId = () => 'u1';
  registerKindStore('class', classKindStore);
  useClassStore.getState().reset();
  useClassConfigStore.getState().reset();
  return {
    ...base,
    service,
    close() {
      stopSyncTimers();
      useClassStore.getState().reset();
      useClassConfigStore.getState().reset();
      Object.assign(syncContext, syncDefaults);
      Object.assign(classConfigContext, configDefaults);
      Object.assign(classContext, classDefaults);
      base.close();
    },
  };
}

/** A stored course with every field set; `fields` override. */
export function courseRecord(fields: Partial<ClassEntry> & { id: string }): ClassEntry {
  return {
    user_id: 'u1',
    name: '高等数学',
    weekday: 1,
    period: 1,
    start_time: '08:00',
    end_time: '08:45',
    location: '',
    teacher: '',
    color: '#0d9488',
    week_pattern: 'all',
    sub_account_id: null,
    created_at: 1_000,
    updated_at: 1_000,
    deleted_at: null,
    ...fields,
  };
}

/** Courses put in the database and the store, as a hydrate would. */
export async function seedCourses(db: TestTimetable, courses: ClassEntry[]): Promise<void> {
  await db.repo.putRecords('class', courses);
  useClassStore.getState().hydrate(courses);
}
