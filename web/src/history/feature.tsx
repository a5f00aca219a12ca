// The history viewer as a panel any screen can open, for every record or for one.
import { lazyPart } from '../shell/lazy';
import type { Feature } from '../shell/feature';
import { useUiPanels } from '../shell/uiPanels';

const HistoryDialog = lazyPart(() => import('./HistoryDialog').then((m) => m.HistoryDialog));

function HistoryPanel({ onClose }: { onClose: () => void }) {
  const filter = useUiPanels((s) => s.historyFilter);
  return <HistoryDialog filter={filter} onClose={onClose} />;
}

export const historyFeature: Feature = {
  id: 'history',
  panels: [
    {
      id: 'history',
      isOpen: (panels) => panels.historyOpen,
      close: (panels) => panels.closeHistory(),
      render: (close) => <HistoryPanel onClose={close} />,
    },
  ],
  settings: { history: { open: () => useUiPanels.getState().openHistory() } },
};
