// Import and export: the dialogs of the settings entries "数据导出" and "数据导入".
import { useStore } from 'zustand';
import type { Feature } from '../shell/feature';
import { authStore } from '../shell/session';
import { ExportDialog } from './ExportDialog';
import { ImportDialog } from './ImportDialog';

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
