// Ctrl+K (⌘K on a Mac) anywhere in the window opens the command palette, and closes it again. A
// narrow window has no palette: there the key is left alone, also to the page's own handlers.
import { NARROW_QUERY } from '../shell/ui';

export interface PaletteToggle {
  isOpen: () => boolean;
  open: () => void;
  close: () => void;
}

export function isPaletteKey(event: KeyboardEvent): boolean {
  return (event.ctrlKey || event.metaKey) && (event.key === 'k' || event.key === 'K');
}

function isNarrow(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(NARROW_QUERY).matches;
}

/** Listens on `target` until the returned function is called. */
export function listenForPaletteKey(
  toggle: PaletteToggle,
  target: Pick<Window, 'addEventListener' | 'removeEventListener'> = window,
): () => void {
  const onKeyDown = (event: KeyboardEvent) => {
    if (!isPaletteKey(event) || isNarrow()) return;
    event.preventDefault();
    if (toggle.isOpen()) toggle.close();
    else toggle.open();
  };
  target.addEventListener('keydown', onKeyDown);
  return () => target.removeEventListener('keydown', onKeyDown);
}
