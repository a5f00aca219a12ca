// UiPanels: the flags and one-shot requests through which any screen opens the module panels, or
// asks the calendar page to open a day or a new countdown day. Only `calView` is kept across
// starts, under "calendar.calView".
import { create } from 'zustand';
import type { HistoryFilter } from '../history/historyRows';
import { browserSettingsStorage, type SettingsStorage } from './settings';

export const CAL_VIEW_KEY = 'calendar.calView';
export const CAL_VIEWS = ['month', 'week', 'year', 'quadrant'] as const;
export type CalView = (typeof CAL_VIEWS)[number];

export interface UiPanelsState {
  accountOpen: boolean;
  reminderOpen: boolean;
  habitOpen: boolean;
  pomodoroOpen: boolean;
  aiOpen: boolean;
  reviewOpen: boolean;
  commandOpen: boolean;
  historyOpen: boolean;
  /** The countdown list dialog of the calendar header. */
  annListOpen: boolean;
  /** The one record whose versions the history viewer lists; null lists every record. */
  historyFilter: HistoryFilter | null;
  /** A date key the calendar page should open the day sheet of; it sets this back to null. */
  cmdTaskDate: string | null;
  /** A request to open the new-countdown editor; consumed and reset by the calendar page. */
  cmdNewAnn: boolean;
  calView: CalView;

  openAccount(): void;
  closeAccount(): void;
  openReminder(): void;
  closeReminder(): void;
  openHabit(): void;
  closeHabit(): void;
  openPomodoro(): void;
  closePomodoro(): void;
  openAI(): void;
  closeAI(): void;
  openReview(): void;
  closeReview(): void;
  openCommand(): void;
  closeCommand(): void;
  openHistory(filter?: HistoryFilter): void;
  closeHistory(): void;
  openAnnList(): void;
  closeAnnList(): void;
  setCmdTaskDate(date: string | null): void;
  setCmdNewAnn(open: boolean): void;
  setCalView(view: CalView): void;
}

export function loadCalView(storage: SettingsStorage): CalView {
  try {
    const stored = storage.getItem(CAL_VIEW_KEY);
    return (CAL_VIEWS as readonly string[]).includes(stored ?? '') ? (stored as CalView) : 'month';
  } catch {
    return 'month';
  }
}

/** Every panel closed and no request pending: the state at start. */
export const RESTING_PANELS = {
  accountOpen: false,
  reminderOpen: false,
  habitOpen: false,
  pomodoroOpen: false,
  aiOpen: false,
  reviewOpen: false,
  commandOpen: false,
  historyOpen: false,
  annListOpen: false,
  historyFilter: null,
  cmdTaskDate: null,
  cmdNewAnn: false,
} as const satisfies Partial<UiPanelsState>;

export function createUiPanels(storage: SettingsStorage = browserSettingsStorage) {
  return create<UiPanelsState>()((set) => ({
    ...RESTING_PANELS,
    calView: loadCalView(storage),

    openAccount: () => set({ accountOpen: true }),
    closeAccount: () => set({ accountOpen: false }),
    openReminder: () => set({ reminderOpen: true }),
    closeReminder: () => set({ reminderOpen: false }),
    openHabit: () => set({ habitOpen: true }),
    closeHabit: () => set({ habitOpen: false }),
    openPomodoro: () => set({ pomodoroOpen: true }),
    closePomodoro: () => set({ pomodoroOpen: false }),
    openAI: () => set({ aiOpen: true }),
    closeAI: () => set({ aiOpen: false }),
    openReview: () => set({ reviewOpen: true }),
    closeReview: () => set({ reviewOpen: false }),
    openCommand: () => set({ commandOpen: true }),
    closeCommand: () => set({ commandOpen: false }),
    openHistory: (filter) => set({ historyOpen: true, historyFilter: filter ?? null }),
    closeHistory: () => set({ historyOpen: false, historyFilter: null }),
    setCmdTaskDate: (date) => set({ cmdTaskDate: date }),
    setCmdNewAnn: (open) => set({ cmdNewAnn: open }),
    openAnnList: () => set({ annListOpen: true }),
    closeAnnList: () => set({ annListOpen: false }),
    setCalView: (view) => {
      try {
        storage.setItem(CAL_VIEW_KEY, view);
      } catch {
        // the view still changes for this visit
      }
      set({ calView: view });
    },
  }));
}

export const useUiPanels = createUiPanels();
