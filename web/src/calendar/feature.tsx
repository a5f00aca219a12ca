// The calendar page, the home route.
import type { Feature } from '../shell/feature';
import { CalendarPage } from './CalendarPage';

export const calendarFeature: Feature = {
  id: 'calendar',
  routes: [{ path: '/', element: (view) => <CalendarPage pinned={view.pinned} /> }],
};
