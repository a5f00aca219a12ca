import { useCallback, useSyncExternalStore } from 'react';

export type Layout = 'narrow' | 'wide';

/** Windows at most this wide use bottom sheets and the bottom bar. */
export const NARROW_QUERY = '(max-width: 1023px)';

function mediaList(query: string): MediaQueryList | null {
  // Environments without matchMedia (server rendering, some test set-ups) match nothing.
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function'
    ? window.matchMedia(query)
    : null;
}

function serverSnapshot(): boolean {
  return false;
}

/** Whether the media condition holds; components re-render when it changes. */
export function useMediaQuery(query: string): boolean {
  // Stable per query, so the store is not subscribed again on every render.
  const subscribe = useCallback(
    (onChange: () => void) => {
      const list = mediaList(query);
      if (!list) return () => {};
      list.addEventListener('change', onChange);
      return () => list.removeEventListener('change', onChange);
    },
    [query],
  );
  const matches = useCallback(() => mediaList(query)?.matches ?? false, [query]);
  return useSyncExternalStore(subscribe, matches, serverSnapshot);
}

/** The current layout class; components re-render when the window width crosses the boundary. */
export function useLayout(): Layout {
  return useMediaQuery(NARROW_QUERY) ? 'narrow' : 'wide';
}
