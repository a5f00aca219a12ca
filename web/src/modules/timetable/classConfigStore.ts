// ClassConfigStore: the account's timetable configuration (term start, number of weeks, period
// template). It is kept on the account service under its own endpoint with an optimistic version
// check, and mirrored in the local database's single-row table so the timetable works offline.
//
// A refresh that was asked before a save (or before a sign-out) and answers after it is dropped:
// it would put back a version older than the one the user just saved.
import { create } from 'zustand';
import { isFieldSet, normaliseClassConfig, type ClassConfig } from '../../store';
import { statusOf, ServiceError } from '../../sync/serviceClient';
import { syncContext } from '../../sync/syncEngine';
import { serviceClient } from '../../shell/session';

export const CLASS_CONFIG_PATH = '/class-config';
export const DEFAULT_TERM_WEEKS = 16;

/** The part of the service client the store uses; resolves to the answer's `data`. */
export interface ClassConfigClient {
  get<T = unknown>(path: string): Promise<T>;
  put<T = unknown>(path: string, body?: unknown): Promise<T>;
}

export const classConfigContext = {
  client: (): ClassConfigClient => serviceClient,
};

export interface ClassConfigState {
  /** Null before hydrate. */
  config: ClassConfig | null;
  loaded: boolean;

  /** The local copy (or the default), then a refresh from the service. */
  hydrate(userId: string): Promise<void>;
  /** The service's copy replaces the local one; every failure is ignored. */
  refresh(): Promise<void>;
  /**
   * Saves the edited configuration; its `updated_at` must be the version the edit started from.
   * Resolves true when the service holds a newer version (which then replaces the local one),
   * false on success; any other failure rejects, and the local copy keeps the new version.
   */
  save(config: ClassConfig): Promise<boolean>;
  reset(): void;
}

/** The built-in configuration of an account that never saved one. */
export function defaultClassConfig(userId: string): ClassConfig {
  return {
    id: '',
    user_id: userId,
    term_start: '',
    term_weeks: DEFAULT_TERM_WEEKS,
    periods: [],
    updated_at: 0,
  };
}

/** The `class_config` record of an answer's data (or of a failure's body data), if any. */
function configIn(data: unknown): ClassConfig | null {
  if (!isFieldSet(data) || !isFieldSet(data.class_config)) return null;
  return normaliseClassConfig(data.class_config);
}

// Bumped by every save and reset; a refresh applies its answer only if nothing bumped it meanwhile.
let generation = 0;

export const useClassConfigStore = create<ClassConfigState>()((set, get) => {
  /** Stores a configuration locally and makes it current. */
  const keep = async (config: ClassConfig) => {
    set({ config });
    await syncContext.repository().putClassConfig(config);
  };

  return {
    config: null,
    loaded: false,

    async hydrate(userId) {
      const started = generation;
      let local: ClassConfig | null = null;
      try {
        local = await syncContext.repository().getClassConfig();
      } catch {
        // An unreadable table starts from the default; the refresh brings the service's copy.
      }
      if (started !== generation) return;
      set({ config: local ?? defaultClassConfig(userId), loaded: true });
      await get().refresh();
    },

    async refresh() {
      const started = generation;
      try {
        const data = await classConfigContext.client().get<unknown>(CLASS_CONFIG_PATH);
        const config = configIn(data);
        if (!config || started !== generation) return;
        await keep(config);
      } catch {
        // Offline or refused: the local copy stays.
      }
    },

    async save(edited) {
      generation++;
      const next: ClassConfig = { ...edited, updated_at: syncContext.now() };
      await keep(next);
      let data: unknown;
      try {
        data = await classConfigContext.client().put<unknown>(CLASS_CONFIG_PATH, {
          term_start: edited.term_start,
          term_weeks: edited.term_weeks,
          periods: edited.periods,
          updated_at: edited.updated_at,
        });
      } catch (error) {
        const theirs =
          statusOf(error) === 409 && error instanceof ServiceError && isFieldSet(error.body)
            ? configIn(error.body.data)
            : null;
        if (!theirs) throw error;
        await keep(theirs);
        return true;
      }
      const stored = configIn(data);
      // A success without the stored version cannot be trusted to have kept this one.
      if (!stored) throw new Error('the service answered without the stored class_config');
      await keep(stored);
      return false;
    },

    reset() {
      generation++;
      set({ config: null, loaded: false });
    },
  };
});
