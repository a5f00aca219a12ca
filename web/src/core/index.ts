// The one door to the C++ core compiled to WebAssembly. No other module imports the wasm build,
// and no other TypeScript re-implements a rule that lives in the core.
//
// `initCore()` must have settled before any other function here is called; after that every
// call is synchronous. The core never throws: its error values (NaN, an empty text, -1) become
// `null` here.
import createTessalyCore, {
  type CoreModule,
  type CoreModuleOptions,
} from '@tessaly/core-wasm/tessaly-core.js';
import wasmUrl from '@tessaly/core-wasm/tessaly-core.wasm?url';

let loading: Promise<void> | null = null;
let core: CoreModule | null = null;

export function initCore(options: Pick<CoreModuleOptions, 'wasmBinary'> = {}): Promise<void> {
  loading ??= createTessalyCore({
    ...options,
    locateFile: (path) => (path.endsWith('.wasm') ? wasmUrl : path),
  }).then(
    (module) => {
      core = module;
    },
    (error: unknown) => {
      loading = null; // a later call may try again
      throw error;
    },
  );
  return loading;
}

export function isCoreReady(): boolean {
  return core !== null;
}

function c(): CoreModule {
  if (!core) throw new Error('the core is not loaded yet: await initCore() first');
  return core;
}

export function coreVersion(): string {
  return c().coreVersion();
}

/** The date key (YYYY-MM-DD) of a Date's local calendar day. */
export function toDateKey(date: Date): string {
  return c().dateKey(date.getFullYear(), date.getMonth() + 1, date.getDate());
}

/** Calendar days from b to a (positive when a is later); null for a malformed key. */
export function dayDiff(a: string, b: string): number | null {
  const d = c().dayDiff(a, b);
  return Number.isNaN(d) ? null : d;
}

/** The key n days after `key`; null for a malformed key. */
export function addDays(key: string, n: number): string | null {
  return c().addDays(key, n) || null;
}

export function isValidDateKey(key: string): boolean {
  return c().isValidDateKey(key);
}

/** 0 = Sunday … 6 = Saturday; null for a malformed key. */
export function dayOfWeek(key: string): number | null {
  const d = c().dayOfWeek(key);
  return d < 0 ? null : d;
}

export function isLeapYear(year: number): boolean {
  return c().isLeapYear(year);
}
