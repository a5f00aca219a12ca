// The calendar page, the home route, and the holiday table its cells read.
import type { Feature } from '../shell/feature';
import { publicSettingsOnce } from '../sync/publicSettings';
import { serviceBaseUrl } from '../sync/serviceBase';
import { CalendarPage } from './CalendarPage';
import { installKeptHolidayTable, refreshHolidayTable } from './holidayTable';

export const calendarFeature: Feature = {
  id: 'calendar',
  routes: [{ path: '/', element: (view) => <CalendarPage pinned={view.pinned} /> }],
  afterHydrate: async () => {
    installKeptHolidayTable();
    const baseUrl = serviceBaseUrl();
    const { holidayTableVersion } = await publicSettingsOnce(baseUrl);
    await refreshHolidayTable({ baseUrl, offered: holidayTableVersion });
  },
};
