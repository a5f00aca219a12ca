// Countdown days: the store, the page "/anniversaries", the list dialog and the new-countdown
// editor of the calendar header, and the countdown marks of the calendar's days.
import { lazyPart } from '../shell/lazy';
import { featureKind, type Feature } from '../shell/feature';
import { CountdownIcon, PlusIcon } from '../shell/ui';
import { useUiPanels } from '../shell/uiPanels';
import {
  anniversaryContext,
  anniversaryKindStore,
  sweepWorkspaceAnniversaries,
  useAnniversaryStore,
} from './anniversaryStore';
import { useCountdownMarks } from './CountdownDayMarks';
import './countdowns.css';

const AnniversaryEditor = lazyPart(() =>
  import('./AnniversaryEditor').then((m) => m.AnniversaryEditor),
);
const AnniversaryListDialog = lazyPart(() =>
  import('./AnniversaryListDialog').then((m) => m.AnniversaryListDialog),
);
const AnniversaryPage = lazyPart(() => import('./AnniversaryPage').then((m) => m.AnniversaryPage));

export const countdownsFeature: Feature = {
  id: 'countdowns',
  kinds: [featureKind('anniversary', anniversaryKindStore)],
  bind: (session) => {
    anniversaryContext.userId = session.userId;
  },
  reset: () => useAnniversaryStore.getState().reset(),
  sweepWorkspace: sweepWorkspaceAnniversaries,
  routes: [{ path: '/anniversaries', element: () => <AnniversaryPage /> }],
  panels: [
    {
      id: 'anniversary-list',
      isOpen: (panels) => panels.annListOpen,
      close: (panels) => panels.closeAnnList(),
      render: (close) => <AnniversaryListDialog onClose={close} />,
    },
    {
      // A request from the header, the command palette or the host to start a new countdown day.
      id: 'anniversary-new',
      isOpen: (panels) => panels.cmdNewAnn,
      close: (panels) => panels.setCmdNewAnn(false),
      render: (close) => <AnniversaryEditor anniversary={null} onClose={close} />,
    },
  ],
  entries: [
    {
      label: '倒数日列表',
      icon: <CountdownIcon />,
      action: { open: () => useUiPanels.getState().openAnnList() },
      header: 50,
    },
    {
      label: '倒数日',
      icon: <PlusIcon />,
      action: { open: () => useUiPanels.getState().setCmdNewAnn(true) },
      header: 90,
      primary: true,
    },
    {
      label: '倒数日',
      icon: <CountdownIcon />,
      action: { route: '/anniversaries' },
      tab: { rank: 20 },
    },
  ],
  dayMarks: { slot: 'top', useMarks: (days) => useCountdownMarks(days) },
};
