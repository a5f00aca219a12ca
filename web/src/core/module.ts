// Loads the C++ core compiled to WebAssembly. This folder is the one door to it: no other module
// imports the wasm build, and no other TypeScript re-implements a rule that lives in the core.
//
// `initCore()` must have settled before any function of this folder is called; after that every
// call is synchronous.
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

/** The loaded module, for the typed wrappers of this folder. */
export function wasm(): CoreModule {
  if (!core) throw new Error('the core is not loaded yet: await initCore() first');
  return core;
}
