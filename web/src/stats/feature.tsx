// Statistics: the page "/stats" and its entries in the wide header and the narrow "more" sheet.
import { lazyPart } from '../shell/lazy';
import type { Feature } from '../shell/feature';
import { Icon } from '../shell/ui';

const StatsPage = lazyPart(() => import('./StatsPage').then((m) => m.StatsPage));

const ChartIcon = () => (
  <Icon>
    <path d="M4 20h16M7 16v-5M12 16V6M17 16v-8" />
  </Icon>
);

export const statsFeature: Feature = {
  id: 'stats',
  routes: [{ path: '/stats', element: () => <StatsPage /> }],
  entries: [
    {
      label: '统计',
      icon: <ChartIcon />,
      action: { route: '/stats' },
      // After the countdown list, before the focus timer, in both places.
      header: 60,
      more: { rank: 40, label: ' 统计' },
    },
  ],
};
