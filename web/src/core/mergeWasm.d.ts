// The merge functions of the wasm build (core/wasm/merge_bindings.cpp), merged into the module's
// CoreModule. Records and lists cross as JSON text; an empty text means unreadable input.
import '@tessaly/core-wasm/tessaly-core.js';

declare module '@tessaly/core-wasm/tessaly-core.js' {
  interface CoreModule {
    mergeRecords(kind: string, base: string, ours: string, theirs: string): string;
    planPushAnswer(batch: string, answer: string, now: number): string;
    mineVersion(entry: string, now: number): string;
  }
}
