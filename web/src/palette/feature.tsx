// The command palette: its Ctrl+K shortcut while signed in, and the palette over every page while
// `commandOpen` is set (wide layout only).
import { lazyPart } from '../shell/lazy';
import type { Feature } from '../shell/feature';
import { useUiPanels } from '../shell/uiPanels';
import { listenForPaletteKey } from './shortcut';
import './palette.css';

const CommandPaletteHost = lazyPart(() =>
  import('./CommandPalette').then((m) => m.CommandPaletteHost),
);

export const paletteFeature: Feature = {
  id: 'palette',
  // A palette left open at sign-out would come back with the next account.
  reset: () => useUiPanels.getState().closeCommand(),
  background: {
    enabled: () => true,
    start: () =>
      listenForPaletteKey({
        isOpen: () => useUiPanels.getState().commandOpen,
        open: () => useUiPanels.getState().openCommand(),
        close: () => useUiPanels.getState().closeCommand(),
      }),
  },
  panels: [
    {
      id: 'command-palette',
      isOpen: (panels) => panels.commandOpen,
      close: (panels) => panels.closeCommand(),
      render: (close) => <CommandPaletteHost onClose={close} />,
    },
  ],
};
