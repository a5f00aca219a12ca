// Focus timer: the focus records, the driver that runs the timer while signed in, and the
// "番茄钟" panel.
import { lazyPart } from '../shell/lazy';
import { featureKind, type Feature } from '../shell/feature';
import { Icon } from '../shell/ui';
import { useUiPanels } from '../shell/uiPanels';
import { startFocusDriver } from './driver';
import { focusContext, focusKindStore, useFocusStore } from './focusStore';

const FocusPanel = lazyPart(() => import('./FocusPanel').then((m) => m.FocusPanel));

const TimerIcon = () => (
  <Icon>
    <circle cx="12" cy="13" r="8" />
    <path d="M12 9v4l2.5 2.5M9.5 2.5h5" />
  </Icon>
);

export const focusFeature: Feature = {
  id: 'focus',
  kinds: [featureKind('focus', focusKindStore)],
  bind: (session) => {
    focusContext.userId = session.userId;
  },
  reset: () => useFocusStore.getState().reset(),
  background: { enabled: () => true, start: () => startFocusDriver() },
  panels: [
    {
      id: 'pomodoro',
      isOpen: (panels) => panels.pomodoroOpen,
      close: (panels) => panels.closePomodoro(),
      render: (close) => <FocusPanel onClose={close} />,
    },
  ],
  entries: [
    {
      label: '番茄钟',
      icon: <TimerIcon />,
      action: { open: () => useUiPanels.getState().openPomodoro() },
      header: 70,
      more: { rank: 50, label: ' 番茄钟' },
    },
  ],
};
