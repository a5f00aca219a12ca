// Parts of the interface loaded on first use: pages other than the calendar, panels and dialogs.
// A feature names such a part once, in its description, and the shell draws it inside a Suspense
// boundary. Once the start-up has settled, the shell loads every part while the page is idle, so
// opening one later does not wait for the network.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';

const loaders: (() => Promise<unknown>)[] = [];

/** A component whose module is loaded the first time it is drawn (or by `loadLazyParts`). */
export function lazyPart<P extends object>(
  load: () => Promise<ComponentType<P>>,
): LazyExoticComponent<ComponentType<P>> {
  let loading: Promise<{ default: ComponentType<P> }> | null = null;
  const start = () =>
    (loading ??= load().then(
      (component) => ({ default: component }),
      (error: unknown) => {
        loading = null; // a later draw may try again
        throw error;
      },
    ));
  loaders.push(start);
  return lazy(start);
}

/** Loads every lazy part; failures are left for the part's first draw to meet. */
export function loadLazyParts(): Promise<void> {
  return Promise.allSettled(loaders.map((load) => load())).then(() => undefined);
}
