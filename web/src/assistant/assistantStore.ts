// The state of one open "AI 助手" panel: the panel makes a store when it opens and drops it when it
// closes, so the list, the summary and the input never outlive the panel. Tasks are created
// through the task store, so they reach the local database and synchronise like any other.
//
// Creation remembers which rows of the current list it has created. A run that fails part-way
// keeps the list; running again creates only the kept rows not created yet, so a retry never
// makes a second copy of a task.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { useTaskStore } from '../tasks/taskStore';
import {
  ASSISTANT_TEXT_MAX,
  assistantErrorText,
  parseSentence,
  weeklySummary,
  type ParsedTask,
} from './assistantService';

export type AssistantTab = 'parse' | 'weekly';

export const NOTHING_PARSED = '没有解析出任务，换个说法试试';
export const CREATE_FAILED = '创建失败，请重试';

export interface AssistantState {
  tab: AssistantTab;
  input: string;
  /** The parsed list, or null when there is none. */
  parsed: readonly ParsedTask[] | null;
  /** Positions in `parsed` the user unticked. */
  excluded: ReadonlySet<number>;
  /** Dates the user chose, by position in `parsed`. */
  overrides: Readonly<Record<number, string>>;
  /** Positions in `parsed` whose task exists already. */
  createdRows: ReadonlySet<number>;
  /** Tasks created by the last completed run, or null. */
  created: number | null;
  summary: string | null;
  /** Remaining monthly requests as the service last reported them, or null. */
  quota: number | null;
  busy: boolean;
  error: string;

  setTab(tab: AssistantTab): void;
  setInput(text: string): void;
  parse(): Promise<void>;
  /** Ticks or unticks a row. */
  toggle(index: number): void;
  setDate(index: number, date: string): void;
  create(): Promise<void>;
  generate(): Promise<void>;
}

export type AssistantStore = StoreApi<AssistantState>;

/** Rows that are kept, in list order. */
export function keptRows(s: Pick<AssistantState, 'parsed' | 'excluded'>): number[] {
  return (s.parsed ?? []).flatMap((_, i) => (s.excluded.has(i) ? [] : [i]));
}

export function createAssistantStore(): AssistantStore {
  return createStore<AssistantState>()((set, get) => ({
    tab: 'parse',
    input: '',
    parsed: null,
    excluded: new Set(),
    overrides: {},
    createdRows: new Set(),
    created: null,
    summary: null,
    quota: null,
    busy: false,
    error: '',

    setTab: (tab) => set({ tab, error: '' }),
    setInput: (text) => set({ input: text.slice(0, ASSISTANT_TEXT_MAX) }),

    async parse() {
      const text = get().input.trim();
      if (get().busy || text === '') return;
      set({ busy: true, error: '', parsed: null, created: null });
      try {
        const answer = await parseSentence(text);
        const empty = answer.tasks.length === 0;
        set((s) => ({
          parsed: empty ? null : answer.tasks,
          excluded: new Set(),
          overrides: {},
          createdRows: new Set(),
          quota: answer.quotaRemaining ?? s.quota,
          error: empty ? NOTHING_PARSED : '',
        }));
      } catch (error) {
        set({ error: assistantErrorText(error) });
      } finally {
        set({ busy: false });
      }
    },

    toggle(index) {
      const excluded = new Set(get().excluded);
      if (excluded.has(index)) excluded.delete(index);
      else excluded.add(index);
      set({ excluded });
    },

    setDate(index, date) {
      // A cleared date field keeps the date it had.
      if (date === '' || get().excluded.has(index)) return;
      set((s) => ({ overrides: { ...s.overrides, [index]: date } }));
    },

    async create() {
      const s = get();
      const kept = keptRows(s);
      if (s.busy || !s.parsed || kept.length === 0) return;
      const parsed = s.parsed;
      set({ busy: true, error: '' });
      const createdRows = new Set(s.createdRows);
      try {
        for (const i of kept) {
          if (createdRows.has(i)) continue;
          const row = parsed[i]!;
          await useTaskStore.getState().createTask(s.overrides[i] ?? row.date, row.content.trim(), {
            time: row.time,
            priority: row.priority,
            tags: row.tags,
          });
          createdRows.add(i);
        }
        set({
          created: kept.length,
          parsed: null,
          input: '',
          excluded: new Set(),
          overrides: {},
          createdRows: new Set(),
        });
      } catch {
        set({ createdRows, error: CREATE_FAILED });
      } finally {
        set({ busy: false });
      }
    },

    async generate() {
      if (get().busy) return;
      set({ busy: true, error: '', summary: null });
      try {
        const answer = await weeklySummary();
        set((s) => ({ summary: answer.summary, quota: answer.quotaRemaining ?? s.quota }));
      } catch (error) {
        set({ error: assistantErrorText(error) });
      } finally {
        set({ busy: false });
      }
    },
  }));
}

export type SummaryBlock =
  | { kind: 'gap' }
  | { kind: 'heading'; text: string }
  | { kind: 'bullet'; text: string }
  | { kind: 'text'; text: string };

/** The summary's light Markdown, line by line, as the blocks the panel draws. */
export function summaryBlocks(summary: string): SummaryBlock[] {
  return summary.split(/\r?\n/).map((raw): SummaryBlock => {
    const line = raw.trim();
    if (line === '') return { kind: 'gap' };
    if (line.startsWith('## ') || line.startsWith('# ')) {
      return { kind: 'heading', text: line.replace(/^#+\s*/, '') };
    }
    if (line.startsWith('- ') || line.startsWith('* ')) {
      return { kind: 'bullet', text: line.slice(2) };
    }
    return { kind: 'text', text: line };
  });
}
