/** The device's key-value settings storage: the part of the Web Storage interface the shell uses. */
export interface SettingsStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/**
 * The page's localStorage, looked up on every call: merely touching window.localStorage throws
 * where storage is disabled, and that must surface as a failed read or write, not at import.
 */
export const browserSettingsStorage: SettingsStorage = {
  getItem: (key) => window.localStorage.getItem(key),
  setItem: (key, value) => window.localStorage.setItem(key, value),
};

/** A storage held in memory, for tests and for pages that have no storage of their own. */
export function memorySettingsStorage(initial: Record<string, string> = {}): SettingsStorage & {
  readonly items: Map<string, string>;
} {
  const items = new Map(Object.entries(initial));
  return {
    items,
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => {
      items.set(key, value);
    },
  };
}
