// What a feature tells the shell about itself. Every feature folder exports one `Feature`; the
// list of them (src/features.ts) is the only place that names them all. The root, the navigation,
// the settings menu and the month grid loop over that list, and the sync engine learns the kinds
// through `installFeatures`, so a new feature is its folder plus one line in the list.
//
// A feature that needs none of a member leaves it out. Example, a module with a page and a store:
//
//   export const notesFeature: Feature = {
//     id: 'notes',
//     kinds: [{ kind: 'note', store: noteKindStore }],
//     bind: (session) => { noteContext.userId = session.userId; },
//     reset: () => useNoteStore.getState().reset(),
//     routes: [{ path: '/notes', enabled: (s) => s.showNotes, element: () => <NotesPage /> }],
//     entries: [{ label: '笔记', icon: <NoteIcon />, enabled: (s) => s.showNotes,
//                 action: { route: '/notes' }, header: 20, tab: { rank: 30 } }],
//   };
import {
  createContext,
  createElement,
  useContext,
  type ComponentType,
  type ReactElement,
  type ReactNode,
} from 'react';
import type { SyncKind } from '../store';
import { registerKindStore, type KindStore } from '../sync/syncEngine';
import type { DisplaySettings, SettingsEntry } from './settings';
import type { UiPanelsState } from './uiPanels';

/** What a feature's stores learn about the signed-in account when the program starts. */
export interface FeatureSession {
  /** The signed-in user's id, or "" while signed out. */
  userId: () => string;
}

/** What `bind` hands a feature: the session, and the steps that reach every feature. */
export interface FeatureBinding extends FeatureSession {
  /** Runs every feature's `sweepWorkspace` together; fails, once all have settled, when any did. */
  sweepWorkspace: (workspaceId: string) => Promise<void>;
}

/** One synchronised kind and the in-memory store that holds its records. */
export type FeatureKind = { [K in SyncKind]: { kind: K; store: KindStore<K> } }[SyncKind];

/** What a route's element may depend on. */
export interface ShellView {
  /** The window is pinned to the desktop. */
  pinned: boolean;
}

export interface FeatureRoute {
  path: string;
  /** A route of a module that is switched off sends the user to "/". Always on without. */
  enabled?: (settings: DisplaySettings) => boolean;
  element: (view: ShellView) => ReactElement;
}

/** A dialog or sheet over every page, open while its flag of `UiPanels` says so. */
export interface FeaturePanel {
  id: string;
  /** Only while signed in and this holds; always without. */
  enabled?: (settings: DisplaySettings) => boolean;
  isOpen: (panels: UiPanelsState) => boolean;
  render: (close: () => void) => ReactElement;
  close: (panels: UiPanelsState) => void;
}

/** Where a menu entry appears, with its rank there (lower first). */
export interface PlacedEntry {
  rank: number;
  /** The entry's text in this place, when it differs from `label`. */
  label?: string;
}

/**
 * One entry of the navigation. The same entry feeds the wide header (an icon button with a
 * tooltip), the narrow bottom bar (a tab; routes only) and the "more" sheet (a text line).
 */
export interface MenuEntry {
  label: string;
  icon?: ReactNode;
  /** Shown only while this holds (a module switch); always without. */
  enabled?: (settings: DisplaySettings) => boolean;
  /** A page to show, or a panel to open. */
  action: { route: string } | { open: () => void };
  header?: number;
  /** Also in the narrow layout's calendar header, which has room for only a few entries. */
  narrowHeader?: boolean;
  /** In the wide header, a text button in the brand colour rather than an icon (the one
   * creating action the header offers). */
  primary?: boolean;
  tab?: PlacedEntry;
  more?: PlacedEntry;
}

export type MenuPlace = 'header' | 'tab' | 'more';

/**
 * The marks of one feature inside the month grid's day cells. `useMarks` runs once per grid with
 * the grid's days (a whole grid's work in one go, never one call per cell) and returns what each
 * cell draws, or undefined when the feature draws nothing (switched off, no records).
 */
export interface DayMarks {
  /**
   * Where in the cell: in the top row after the day number and holiday badge (and at the head
   * of a week column), under the day's label, or at the bottom below the tasks. Only the top
   * marks are drawn in the week view.
   */
  slot: 'top' | 'body' | 'bottom';
  useMarks: (days: readonly string[], settings: DisplaySettings) => DayMarksDraw | undefined;
}

export type DayMarksDraw = (date: string, cell: DayCellView) => ReactNode;

/** What a mark may depend on besides its day. */
export interface DayCellView {
  /** A month cell, or a column of the week view (which has room for one line per record). */
  view: 'month' | 'week';
  compact: boolean;
  cellFontSize: number;
}

export interface Feature {
  id: string;
  kinds?: readonly FeatureKind[];
  /** Points the feature's stores at the signed-in account; runs once at start. */
  bind?: (session: FeatureBinding) => void;
  /** Empties the feature's stores at sign-out. */
  reset?: () => void;
  /**
   * Steps for a user that becomes current. `hydrate` runs with the other hydrate steps; the
   * `afterHydrate` steps start together once every hydrate step has settled.
   */
  hydrate?: (userId: string) => unknown;
  afterHydrate?: (userId: string) => unknown;
  /**
   * Removes from this device, database and stores alike, the records of a shared workspace the
   * account can no longer reach. Only the kinds that travel with a shared workspace have one.
   */
  sweepWorkspace?: (workspaceId: string) => Promise<void>;
  /** Background work while signed in and `enabled` holds; returns the function that stops it. */
  background?: {
    enabled: (settings: DisplaySettings) => boolean;
    start: () => () => void;
  };
  routes?: readonly FeatureRoute[];
  panels?: readonly FeaturePanel[];
  entries?: readonly MenuEntry[];
  /** Settings menu entries whose dialog this feature owns (an action, or a dialog to show). */
  settings?: Partial<Record<SettingsEntry, SettingsAction>>;
  dayMarks?: DayMarks;
  /** What the feature shows in the calendar page's places (see `CalendarSlot`). */
  calendarSlots?: Partial<Record<CalendarSlot, ComponentType>>;
}

/**
 * Places of the calendar page a feature may fill: `header` first in the wide header's right part,
 * `dayHeading` at the right of the narrow day panel's heading.
 */
export type CalendarSlot = 'header' | 'dayHeading';

/** Every feature's element for one place, in the features' order. */
export function calendarSlotElements(
  features: readonly Feature[],
  slot: CalendarSlot,
): ReactElement[] {
  const found: ReactElement[] = [];
  for (const feature of features) {
    const component = feature.calendarSlots?.[slot];
    if (component) found.push(createElement(component, { key: feature.id }));
  }
  return found;
}

export type SettingsAction = { open: () => void } | { dialog: (close: () => void) => ReactElement };

/** Registers every feature's kinds with the sync engine and binds its stores to the session. */
export function installFeatures(features: readonly Feature[], session: FeatureSession): void {
  const binding: FeatureBinding = {
    ...session,
    sweepWorkspace: async (workspaceId) => {
      const settled = await Promise.allSettled(
        features.map((f) => Promise.resolve().then(() => f.sweepWorkspace?.(workspaceId))),
      );
      const failed = settled.find((r) => r.status === 'rejected');
      if (failed) throw failed.reason;
    },
  };
  const seen = new Set<SyncKind>();
  for (const feature of features) {
    for (const entry of feature.kinds ?? []) {
      if (seen.has(entry.kind)) throw new Error(`kind "${entry.kind}" is registered twice`);
      seen.add(entry.kind);
      registerKindStore(entry.kind, entry.store as KindStore<typeof entry.kind>);
    }
    feature.bind?.(binding);
  }
}

/** The enabled entries of one place, by rank (entries of equal rank keep the features' order). */
export function menuEntries(
  features: readonly Feature[],
  place: MenuPlace,
  settings: DisplaySettings,
): (MenuEntry & { text: string })[] {
  const placed: { entry: MenuEntry; rank: number; text: string }[] = [];
  for (const feature of features) {
    for (const entry of feature.entries ?? []) {
      if (entry.enabled && !entry.enabled(settings)) continue;
      const at = entry[place];
      if (at === undefined) continue;
      const rank = typeof at === 'number' ? at : at.rank;
      const text = typeof at === 'number' ? entry.label : (at.label ?? entry.label);
      placed.push({ entry, rank, text });
    }
  }
  return placed
    .map((p, order) => ({ ...p, order }))
    .sort((a, b) => a.rank - b.rank || a.order - b.order)
    .map(({ entry, text }) => ({ ...entry, text }));
}

/** The settings entries the features give a dialog or an action to. */
export function settingsActions(
  features: readonly Feature[],
): Partial<Record<SettingsEntry, SettingsAction>> {
  const out: Partial<Record<SettingsEntry, SettingsAction>> = {};
  for (const feature of features) Object.assign(out, feature.settings ?? {});
  return out;
}

/** Every feature's reset, run at sign-out. */
export function resetFeatures(features: readonly Feature[]): void {
  for (const feature of features) feature.reset?.();
}

const FeaturesContext = createContext<readonly Feature[]>([]);

/** Makes the list of features known to the screens below (the root provides it). */
export const FeaturesProvider = FeaturesContext.Provider;

/** The features of this build; the list never changes while the program runs. */
export function useFeatures(): readonly Feature[] {
  return useContext(FeaturesContext);
}

/** One kind's entry of `Feature.kinds`, with the store checked against the kind. */
export function featureKind<K extends SyncKind>(kind: K, store: KindStore<K>): FeatureKind {
  return { kind, store } as FeatureKind;
}

/** One feature's marks for the cells of a grid. */
export interface CellMarks {
  slot: DayMarks['slot'];
  draw: DayMarksDraw;
}

/**
 * The marks every feature draws in the cells of `days`, in the features' order. The draw
 * functions keep their identity while a feature's marks do not change (cells compare them).
 */
export function useDayMarks(
  features: readonly Feature[],
  days: readonly string[],
  settings: DisplaySettings,
  /** Only the marks of these slots are worked out (a week column shows only the top ones). */
  slots?: readonly DayMarks['slot'][],
): CellMarks[] {
  const found: CellMarks[] = [];
  for (const feature of features) {
    const marks = feature.dayMarks;
    if (!marks || (slots && !slots.includes(marks.slot))) continue;
    // The list of features never changes while the program runs (nor a caller's slots), so these
    // hooks are called in the same order at every render.
    const draw = marks.useMarks(days, settings);
    if (draw) found.push({ slot: marks.slot, draw });
  }
  return found;
}

/** The same marks: same slots and the same draw functions, in the same order. */
export function sameMarks(a: readonly CellMarks[], b: readonly CellMarks[]): boolean {
  return a.length === b.length && a.every((m, i) => m.slot === b[i]!.slot && m.draw === b[i]!.draw);
}
