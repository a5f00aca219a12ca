// Global search. The account service does the matching, across all of the account's data (the
// local database is never searched); this module sends the query, reads the answer and keeps the
// state behind one search field: `useSearchState`, shared by the search dialog, the search page
// and the command palette.
//
// Each change of the query text takes a new sequence number and restarts a 300 ms wait; only
// the answer to the newest number is applied. Requests are never cancelled: a late answer to an
// older query is dropped, so a slow first request cannot overwrite the result of a later one.
// The previous result stays while a new search runs and after one fails, so the list does not
// flash empty between keystrokes.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { serviceClient } from '../shell/session';
import {
  isFieldSet,
  normaliseAnniversary,
  normaliseReminder,
  normaliseTask,
  type Anniversary,
  type Reminder,
  type Task,
} from '../store';
import { serviceErrorText, type QueryValue } from '../sync/serviceClient';

export const SEARCH_PATH = '/search';
/** Longest query the field takes and the service is sent. */
export const SEARCH_QUERY_MAX = 100;
/** Most records of each list the service is asked for. */
export const SEARCH_LIMIT = 50;
export const SEARCH_DEBOUNCE_MS = 300;

export interface SearchResult {
  tasks: readonly Task[];
  reminders: readonly Reminder[];
  anniversaries: readonly Anniversary[];
}

export const EMPTY_RESULT: SearchResult = Object.freeze({
  tasks: [],
  reminders: [],
  anniversaries: [],
});

export interface SearchState {
  result: SearchResult;
  /** A request for the current query is on its way. */
  loading: boolean;
  /** The text to show for the last failure; '' when there is none. */
  error: string;
}

const IDLE: SearchState = Object.freeze({ result: EMPTY_RESULT, loading: false, error: '' });

/** The part of the service client search uses; resolves to the answer's `data`. */
export interface SearchClient {
  get<T = unknown>(path: string, query?: Record<string, QueryValue>): Promise<T>;
}

/** The timers of the wait before a request. */
export interface SearchClock {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

/** Runs one search; rejects with the failure whose text the status line shows. */
export type SearchSource = (query: string) => Promise<SearchResult>;

// Looked up on every call, so fake timers installed by a test after start-up still apply.
const globalClock: SearchClock = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** What search needs from the rest of the interface; tests replace the members. */
export const searchContext = {
  client: (): SearchClient => serviceClient,
  clock: (): SearchClock => globalClock,
};

/** The query as sent: trimmed and cut to the longest allowed, never inside a character. */
export function searchQueryText(query: string): string {
  const trimmed = query.trim();
  if (trimmed.length <= SEARCH_QUERY_MAX) return trimmed;
  return Array.from(trimmed).slice(0, SEARCH_QUERY_MAX).join('');
}

/** An answer of the service that lacks the three lists. */
export class UnexpectedSearchAnswer extends Error {
  constructor() {
    super(`unexpected answer from ${SEARCH_PATH}`);
    this.name = 'UnexpectedSearchAnswer';
  }
}

function records<T>(list: unknown[], normalise: (stored: Record<string, unknown>) => T): T[] {
  return list.filter(isFieldSet).map(normalise);
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/**
 * The `data` of a search answer as three lists of records. The fields the rows show are repaired
 * here (text where text is shown, a number for the trigger time), so a record the service holds
 * in an unexpected shape shows as a row with blanks instead of breaking the list.
 */
export function parseSearchResult(data: unknown): SearchResult {
  if (!isFieldSet(data)) throw new UnexpectedSearchAnswer();
  const { tasks, reminders, anniversaries } = data;
  if (!Array.isArray(tasks) || !Array.isArray(reminders) || !Array.isArray(anniversaries)) {
    throw new UnexpectedSearchAnswer();
  }
  return {
    tasks: records(tasks, (stored) => {
      const task = normaliseTask(stored);
      return { ...task, content: text(task.content), date: text(task.date) };
    }),
    reminders: records(reminders, (stored) => {
      const reminder = normaliseReminder(stored);
      const at = reminder.trigger_at;
      return {
        ...reminder,
        content: text(reminder.content),
        trigger_at: typeof at === 'number' ? at : Number.NaN,
      };
    }),
    anniversaries: records(anniversaries, normaliseAnniversary),
  };
}

/** GET /search through the account's service client. */
export const searchService: SearchSource = (query) =>
  searchContext
    .client()
    .get(SEARCH_PATH, { q: query, limit: SEARCH_LIMIT })
    .then(parseSearchResult);

/** The state of one search field, outside React; `useSearchState` wraps it. */
export class SearchRunner {
  private seq = 0;
  private timer: { handle: unknown } | null = null;
  private state: SearchState = IDLE;
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly search: SearchSource = searchService,
    private readonly clock: SearchClock = searchContext.clock(),
  ) {}

  readonly snapshot = (): SearchState => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The query text changed. */
  setQuery(query: string): void {
    const seq = ++this.seq;
    this.cancelTimer();
    const q = searchQueryText(query);
    if (q === '') {
      this.update(IDLE);
      return;
    }
    this.timer = {
      handle: this.clock.setTimeout(() => {
        if (seq !== this.seq) return;
        this.timer = null;
        this.send(seq, q);
      }, SEARCH_DEBOUNCE_MS),
    };
  }

  /** Stops the wait and drops every answer still on its way (the field went away). */
  stop(): void {
    this.seq++;
    this.cancelTimer();
  }

  private send(seq: number, q: string): void {
    this.update({ ...this.state, loading: true, error: '' });
    let answer: Promise<SearchResult>;
    try {
      answer = this.search(q);
    } catch (error) {
      answer = Promise.reject(error);
    }
    answer.then(
      (result) => {
        if (seq === this.seq) this.update({ result, loading: false, error: '' });
      },
      (failure: unknown) => {
        if (seq === this.seq) {
          this.update({ ...this.state, loading: false, error: serviceErrorText(failure) });
        }
      },
    );
  }

  private cancelTimer(): void {
    if (this.timer === null) return;
    this.clock.clearTimeout(this.timer.handle);
    this.timer = null;
  }

  private update(next: SearchState): void {
    if (next === this.state) return;
    this.state = next;
    for (const listener of this.listeners) listener();
  }
}

export interface SearchOptions {
  /** The real service search unless a caller hands in another. */
  search?: SearchSource;
  clock?: SearchClock;
}

/**
 * The result, loading flag and error text of a search for `query`, updated as the text changes.
 * The source and the clock are taken once, when the component mounts.
 */
export function useSearchState(query: string, options: SearchOptions = {}): SearchState {
  const [runner] = useState(() => new SearchRunner(options.search, options.clock));
  useEffect(() => {
    runner.setQuery(query);
    return () => runner.stop();
  }, [runner, query]);
  return useSyncExternalStore(runner.subscribe, runner.snapshot, runner.snapshot);
}
