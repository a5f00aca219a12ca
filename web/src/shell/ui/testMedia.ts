// A window.matchMedia for component tests that answers max-width and min-width queries from a
// width the test sets, and tells listeners when a change of width flips a query.

type Listener = () => void;

export interface FakeWindowWidth {
  resize(width: number): void;
  restore(): void;
}

export function fakeWindowWidth(initialWidth: number): FakeWindowWidth {
  let width = initialWidth;
  const queries: { matches: () => boolean; listeners: Set<Listener>; last: boolean }[] = [];

  const matchMedia = (text: string): MediaQueryList => {
    const max = /max-width:\s*(\d+)px/.exec(text);
    const min = /min-width:\s*(\d+)px/.exec(text);
    const matches = () =>
      (max !== null || min !== null) &&
      (!max || width <= Number(max[1])) &&
      (!min || width >= Number(min[1]));
    const entry = { matches, listeners: new Set<Listener>(), last: matches() };
    queries.push(entry);
    const list = {
      media: text,
      get matches() {
        return matches();
      },
      onchange: null,
      addEventListener: (_: string, listener: Listener) => entry.listeners.add(listener),
      removeEventListener: (_: string, listener: Listener) => entry.listeners.delete(listener),
      addListener: (listener: Listener) => entry.listeners.add(listener),
      removeListener: (listener: Listener) => entry.listeners.delete(listener),
      dispatchEvent: () => false,
    };
    return list as unknown as MediaQueryList;
  };

  Object.defineProperty(window, 'matchMedia', { configurable: true, value: matchMedia });
  return {
    resize(next) {
      width = next;
      for (const entry of queries) {
        const now = entry.matches();
        if (now !== entry.last) {
          entry.last = now;
          entry.listeners.forEach((listener) => listener());
        }
      }
    },
    restore() {
      delete (window as { matchMedia?: unknown }).matchMedia;
    },
  };
}
