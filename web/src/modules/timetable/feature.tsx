// The class timetable: courses and the term configuration, the page "/schedule" behind the module
// switch, and the courses of each day in the month grid.
import { lazyPart } from '../../shell/lazy';
import { useMemo } from 'react';
import {
  featureKind,
  type DayCellView,
  type DayMarksDraw,
  type Feature,
} from '../../shell/feature';
import type { DisplaySettings } from '../../shell/settings';
import { TimetableIcon } from '../../shell/ui';
import { CellCourses, useCoursesByDate } from './CellCourses';
import { useClassConfigStore } from './classConfigStore';
import { classContext, classKindStore, useClassStore } from './classStore';

const SchedulePage = lazyPart(() => import('./SchedulePage').then((m) => m.SchedulePage));

export const timetableFeature: Feature = {
  id: 'timetable',
  kinds: [featureKind('class', classKindStore)],
  bind: (session) => {
    classContext.userId = session.userId;
  },
  reset: () => {
    useClassStore.getState().reset();
    useClassConfigStore.getState().reset();
  },
  afterHydrate: (userId) => useClassConfigStore.getState().hydrate(userId),
  routes: [{ path: '/schedule', enabled: (s) => s.showTimetable, element: () => <SchedulePage /> }],
  entries: [
    {
      label: '课程表',
      icon: <TimetableIcon />,
      enabled: (s) => s.showTimetable,
      action: { route: '/schedule' },
      header: 30,
      tab: { rank: 40, label: '课表' },
    },
  ],
  dayMarks: { slot: 'body', useMarks: useCourseMarks },
};

/** The courses of each day of a grid, while the timetable is on. */
function useCourseMarks(
  days: readonly string[],
  settings: DisplaySettings,
): DayMarksDraw | undefined {
  const courses = useCoursesByDate(days, settings.showTimetable);
  return useMemo(() => {
    if (!courses) return undefined;
    return (date: string, cell: DayCellView) => {
      const list = courses[date];
      if (!list || list.length === 0) return null;
      return <CellCourses courses={list} compact={cell.compact} cellFontSize={cell.cellFontSize} />;
    };
  }, [courses]);
}
