import { useSyncExternalStore } from 'react';

export type Layout = 'narrow' | 'wide';

/** Windows at most this wide use bottom sheets and the bottom bar. */
export const NARROW_QUERY = '(max-width: 1023px)';

function query(): MediaQueryList | null {
  // Environments without matchMedia (server rendering, some test set-ups) count as wide.
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function'
    ? window.matchMedia(NARROW_QUERY)
    : null;
}

function subscribe(onChange: () => void): () => void {
  const list = query();
  if (!list) return () => {};
  list.addEventListener('change', onChange);
  return () => list.removeEventListener('change', onChange);
}

function snapshot(): Layout {
  return query()?.matches ? 'narrow' : 'wide';
}

function serverSnapshot(): Layout {
  return 'wide';
}

/** The current layout class; components re-render when the window width crosses the boundary. */
export function useLayout(): Layout {
  return useSyncExternalStore(subscribe, snapshot, serverSnapshot);
}
