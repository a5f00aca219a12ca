// Habits: the habit store, the check-in panel, and the check-in badge of each month cell.
import { lazyPart } from '../../shell/lazy';
import { useMemo } from 'react';
import { featureKind, type DayMarksDraw, type Feature } from '../../shell/feature';
import type { DisplaySettings } from '../../shell/settings';
import { HabitIcon } from '../../shell/ui';
import { useUiPanels } from '../../shell/uiPanels';
import { HabitCellLine, useHabitCountsByDate } from './HabitDayMarks';
import { habitContext, habitKindStore, useHabitStore } from './habitStore';

const HabitPanel = lazyPart(() => import('./HabitPanel').then((m) => m.HabitPanel));

export const habitsFeature: Feature = {
  id: 'habits',
  kinds: [featureKind('habit', habitKindStore)],
  bind: (session) => {
    habitContext.userId = session.userId;
  },
  reset: () => useHabitStore.getState().reset(),
  panels: [
    {
      id: 'habits',
      enabled: (s) => s.showHabits,
      isOpen: (panels) => panels.habitOpen,
      close: (panels) => panels.closeHabit(),
      render: (close) => <HabitPanel onClose={close} />,
    },
  ],
  entries: [
    {
      label: '习惯打卡',
      icon: <HabitIcon />,
      enabled: (s) => s.showHabits,
      action: { open: () => useUiPanels.getState().openHabit() },
      header: 40,
      more: { rank: 30, label: ' 习惯打卡' },
    },
  ],
  dayMarks: { slot: 'bottom', useMarks: useHabitMarks },
};

/** The check-in badge of each day of a grid, while habits are on and there are some. */
function useHabitMarks(
  days: readonly string[],
  settings: DisplaySettings,
): DayMarksDraw | undefined {
  const counts = useHabitCountsByDate(days, settings.showHabits);
  return useMemo(
    () => (counts ? (date: string) => <HabitCellLine count={counts.get(date)} /> : undefined),
    [counts],
  );
}
