// The alarms shown inside the window: every ring that no OS notification can show (permission
// refused or not given, no Notification API), and in a browser every ring while the page is in
// view. They wait here, oldest first, until the user dismisses them; a ring never replaces
// another.
import { create } from 'zustand';

export interface WindowAlarm {
  /** Unique for this run. */
  id: number;
  /** The notification text, "【提前3天】…" for an advance notice. */
  body: string;
  /** Epoch milliseconds shown with it: the reminder's own time, else the moment it rang. */
  at: number;
}

export interface AlarmState {
  alarms: readonly WindowAlarm[];
  raise: (body: string, at: number) => void;
  dismiss: (ids: readonly number[]) => void;
  /** Sign-out: nothing of the previous account stays on screen. */
  reset: () => void;
}

let lastId = 0;

export const useAlarmStore = create<AlarmState>()((set) => ({
  alarms: [],
  raise: (body, at) => set((s) => ({ alarms: [...s.alarms, { id: ++lastId, body, at }] })),
  dismiss: (ids) => set((s) => ({ alarms: s.alarms.filter((a) => !ids.includes(a.id)) })),
  reset: () => set({ alarms: [] }),
}));
