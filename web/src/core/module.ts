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

declare global {
  /**
   * The core's compilation, started by the built page's first script (core-start.js) before the
   * interface's own script has arrived; absent in the dev server and in tests.
   */
  var tessalyCoreCompile: Promise<WebAssembly.Module> | undefined;
}

/** Emscripten's hook for a caller that instantiates the module itself. */
type Instantiate = (
  imports: WebAssembly.Imports,
  receive: (instance: WebAssembly.Instance, module: WebAssembly.Module) => void,
) => object;

let loading: Promise<void> | null = null;
let core: CoreModule | null = null;

export function initCore(options: Pick<CoreModuleOptions, 'wasmBinary'> = {}): Promise<void> {
  loading ??= loadCore(options).then(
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

function loadCore(options: Pick<CoreModuleOptions, 'wasmBinary'>): Promise<CoreModule> {
  const locateFile = (path: string) => (path.endsWith('.wasm') ? wasmUrl : path);
  const early = options.wasmBinary ? undefined : globalThis.tessalyCoreCompile;
  if (!early) return createTessalyCore({ ...options, locateFile });
  // Emscripten waits for `receive` without a way to fail, so a failure here rejects beside it.
  let fail: (error: unknown) => void = () => undefined;
  const failed = new Promise<never>((_, reject) => {
    fail = reject;
  });
  const instantiateWasm: Instantiate = (imports, receive) => {
    early
      .then((module) =>
        WebAssembly.instantiate(module, imports).then((instance) => ({ instance, module })),
      )
      // A compilation that failed early (a dropped request) is tried once more the usual way.
      .catch(() =>
        WebAssembly.instantiateStreaming(fetch(wasmUrl, { credentials: 'same-origin' }), imports),
      )
      .then(({ instance, module }) => receive(instance, module), fail);
    return {};
  };
  return Promise.race([
    createTessalyCore({ ...options, locateFile, instantiateWasm } as CoreModuleOptions),
    failed,
  ]);
}

export function isCoreReady(): boolean {
  return core !== null;
}

/** The loaded module, for the typed wrappers of this folder. */
export function wasm(): CoreModule {
  if (!core) throw new Error('the core is not loaded yet: await initCore() first');
  return core;
}
