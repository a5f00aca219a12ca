// Import and export: the dialogs of the settings entries "数据导出" and "数据导入".
import { lazyPart } from '../shell/lazy';
import { useStore } from 'zustand';
import type { Feature } from '../shell/feature';
import { authStore } from '../shell/session';

const ExportDialog = lazyPart(() => import('./ExportDialog').then((m) => m.ExportDialog));
const ImportDialog = lazyPart(() => import('./ImportDialog').then((m) => m.ImportDialog));

function ImportPanel({ onClose }: { onClose: () => void }) {
  const signedIn = useStore(authStore, (s) => s.accessToken !== '');
  return <ImportDialog onClose={onClose} signedIn={signedIn} />;
}

export const dataTransferFeature: Feature = {
  id: 'dataTransfer',
  settings: {
    export: { dialog: (close) => <ExportDialog onClose={close} /> },
    import: { dialog: (close) => <ImportPanel onClose={close} /> },
  },
};
